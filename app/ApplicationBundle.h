#pragma once

#include <juce_core/juce_core.h>

/** Where the running installer lies: the application bundle when it runs from one
    (its executable in "Contents/MacOS"), otherwise the executable itself. */
struct ApplicationBundle
{
    /** The real path of the running executable, whatever the working folder or the name
        it was started by. */
    static juce::File executable();

    /** The bundle for an executable inside "<bundle>/Contents/MacOS", else the executable. */
    static juce::File locationOf (const juce::File& executableFile);

    /** The installer's location: locationOf (executable()). */
    static juce::File location();

    /** The install source folder "_InstallFiles" beside the installer's location. */
    static juce::File installSourceFolder();

    /** Makes executable() answer `file` (tests place a pretend installer beside a source
        folder of their own); juce::File() brings the real answer back. */
    static void setExecutableForTesting (const juce::File& file);
};
