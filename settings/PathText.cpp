/*
 * Converts text to a File, returning an empty File for relative or '~' paths.
 */
#include "PathText.h"

juce::File PathText::toFile (const juce::String& text)
{
    if (! juce::File::isAbsolutePath (text) || text.startsWithChar ('~'))
        return {};
    return juce::File (text);
}
