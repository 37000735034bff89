#include "ApplicationBundle.h"

namespace
{
    juce::File& executableForTesting()
    {
        static juce::File file;
        return file;
    }
}

void ApplicationBundle::setExecutableForTesting (const juce::File& file)
{
    executableForTesting() = file;
}

juce::File ApplicationBundle::executable()
{
    if (executableForTesting() != juce::File())
        return executableForTesting();

   #if JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
   #else
    // On Linux currentApplicationFile is rebuilt from argv[0] and the working folder, which
    // is wrong after a start through PATH or a change of folder; /proc/self/exe is not.
    return juce::File::getSpecialLocation (juce::File::hostApplicationPath);
   #endif
}

juce::File ApplicationBundle::locationOf (const juce::File& executableFile)
{
    const auto macOSFolder = executableFile.getParentDirectory();
    const auto contentsFolder = macOSFolder.getParentDirectory();

    if (macOSFolder.getFileName() == "MacOS" && contentsFolder.getFileName() == "Contents")
        return contentsFolder.getParentDirectory();

    return executableFile;
}

juce::File ApplicationBundle::location()
{
    return locationOf (executable());
}

juce::File ApplicationBundle::installSourceFolder()
{
    return location().getParentDirectory().getChildFile ("_InstallFiles");
}
