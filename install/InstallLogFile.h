#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/**
    The install log's file: made new for each run in the shared temporary folder, under a name
    no other run uses, so that neither another installer running at the same time nor a link
    planted in the shared folder can steer what the log writes.
*/
class InstallLogFile final
{
public:
    /** Creates "install log XXXXXX.txt" (XXXXXX unique) in `folder`: exclusively, never
        through a link, readable by its owner only. On failure `file` is juce::File() and
        `stream` is null. */
    static InstallLogFile create (const juce::File& folder = juce::File ("/tmp"));

    juce::File file;
    std::unique_ptr<juce::FileOutputStream> stream;
};
