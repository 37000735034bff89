#pragma once

#include <juce_core/juce_core.h>

/** Turns a path typed by a person or read from a control file into a file. */
struct PathText
{
    /** The file that `text` names, or juce::File() when it names none: empty text, or text that
        is not an absolute path ("...", "none (optional)", a relative path). A relative path would
        depend on the working folder, which the folder chooser changes. */
    static juce::File toFile (const juce::String& text);
};
