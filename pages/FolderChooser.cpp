/*
 * Sends each folder request to the handler set through setHandler or, when none is set, to the
 * native modal chooser. Both functions share one handler held in a function-local static.
 */
#include "FolderChooser.h"

namespace
{
    FolderChooser::Handler& currentHandler()
    {
        static FolderChooser::Handler handler;
        return handler;
    }
}

std::optional<juce::File> FolderChooser::browse (const juce::String& title, const juce::File& startFolder)
{
    // A non-empty handler answers instead of the native chooser.
    if (auto& handler = currentHandler())
        return handler (title, startFolder);

    juce::FileChooser chooser (title, startFolder, juce::String(), true);
    if (chooser.browseForDirectory())
        return chooser.getResult();
    return std::nullopt;
}

void FolderChooser::setHandler (Handler handler)
{
    currentHandler() = std::move (handler);
}
