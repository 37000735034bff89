/*
 * Checks where ApplicationBundle places the program and its "_InstallFiles" folder: an executable
 * inside a bundle maps to the bundle and any other path to itself, the real path of this process
 * ignores the working folder, and the source folder lies beside the location found.
 */
#include "TestSupport.h"

#include "app/ApplicationBundle.h"

#include <unistd.h>

TEST (ApplicationBundle, BundleLayoutGivesTheBundleElseTheExecutable)
{
    // Only an executable directly in a ".app/Contents/MacOS" folder maps to the bundle; a lone
    // Contents or MacOS folder, or a folder below MacOS, keeps the executable's own path.
    struct Case { const char* executable; const char* location; };
    const Case cases[] = {
        { "/Applications/Orvalo Installer.app/Contents/MacOS/Orvalo Installer", "/Applications/Orvalo Installer.app" },
        { "/Volumes/Disk/Any Name.app/Contents/MacOS/whatever", "/Volumes/Disk/Any Name.app" },
        { "/opt/orvalo/Orvalo Installer", "/opt/orvalo/Orvalo Installer" },
        { "/opt/Contents/Orvalo Installer", "/opt/Contents/Orvalo Installer" },
        { "/opt/MacOS/Orvalo Installer", "/opt/MacOS/Orvalo Installer" },
        { "/x/Contents/MacOS/Sub/Orvalo Installer", "/x/Contents/MacOS/Sub/Orvalo Installer" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ApplicationBundle::locationOf (juce::File (c.executable)).getFullPathName(), juce::String (c.location))
            << c.executable;
}

TEST (ApplicationBundle, ExecutableIsTheRealPathOfThisProcess)
{
    char buffer[4096] = {};
    // readlink writes no terminating NUL; the zeroed buffer and the size minus one leave one in
    // place.
    const auto length = readlink ("/proc/self/exe", buffer, sizeof (buffer) - 1);
    ASSERT_GT (length, 0);

    // Whatever the working folder is, the answer stays the same.
    const auto before = ApplicationBundle::executable();
    const auto after = [] { const ScopedWorkingDirectory atTheTop (juce::File ("/")); return ApplicationBundle::executable(); }();

    EXPECT_EQ (before.getFullPathName(), juce::String (buffer));
    EXPECT_EQ (after, before);
    EXPECT_EQ (ApplicationBundle::installSourceFolder(), before.getSiblingFile ("_InstallFiles"));
}

TEST (ApplicationBundle, SourceFolderLiesBesideTheBundle)
{
    ApplicationBundle::setExecutableForTesting (juce::File ("/Users/me/Downloads/Orvalo/Orvalo Installer.app/Contents/MacOS/Orvalo Installer"));
    EXPECT_EQ (ApplicationBundle::installSourceFolder().getFullPathName(), "/Users/me/Downloads/Orvalo/_InstallFiles");
    // An empty File resets it so later tests get the real executable.
    ApplicationBundle::setExecutableForTesting ({});
}
