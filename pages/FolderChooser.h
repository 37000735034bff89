#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** The operating system's folder chooser, behind a seam that tests can answer. */
struct FolderChooser
{
    /** Shows the native chooser modally; gives the chosen folder, or nothing when cancelled. */
    static std::optional<juce::File> browse (const juce::String& title, const juce::File& startFolder);

    using Handler = std::function<std::optional<juce::File> (const juce::String& title, const juce::File& startFolder)>;

    /** Replaces the real chooser (an empty handler brings it back). */
    static void setHandler (Handler handler);
};
