#include "TestSupport.h"

#include "app/ApplicationBundle.h"
#include "stages/MainContentComponent.h"

namespace
{
    const char* const missingFilesMessage = "The selected source install folder does not have the required files!\n"
                                            "Browse to the correct installation folder and try again.";

    /** A pretend installer in a temporary folder, with its "_InstallFiles" beside it. */
    class ControllerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ApplicationBundle::setExecutableForTesting (temp / "Disk/Orvalo Installer.app/Contents/MacOS/Orvalo Installer");
            source = temp / "Disk/_InstallFiles";
            source.createDirectory();
        }

        void TearDown() override { ApplicationBundle::setExecutableForTesting ({}); }

        void put (const juce::String& name, const std::string& bytes) const { writeBytes (source.getChildFile (name), bytes); }

        static juce::StringArray versionLabels (MainContentComponent& c)
        {
            return { c.welcomePage.productVersionLabel->getText(), c.finishedPage.productVersionLabel->getText(),
                     c.optionsPage.productVersionLabel->getText() };
        }

        static juce::String visiblePages (MainContentComponent& c)
        {
            juce::String shown;
            if (c.welcomePage.isVisible()) shown << "welcome ";
            if (c.optionsPage.isVisible()) shown << "options ";
            if (c.finishedPage.isVisible()) shown << "finished ";
            if (c.finishedPage.exitButton->isVisible()) shown << "exit ";
            return shown.trim();
        }

        /** Presses the welcome page's "Next Step" as a user would; answers a box if one comes. */
        static ModalSeen pressNextStep (MainContentComponent& c)
        {
            ModalAnswerer answerer;
            c.welcomePage.nextStep->triggerClick();
            pumpMessages (200);
            return answerer.seen;
        }

        TempFolder temp;
        juce::File source;
    };
}

TEST_F (ControllerTest, StartsOnTheWelcomePageWithTheSourceBesideTheBundle)
{
    put ("readme.txt", "Hello\r\nWorld\r\n");
    MainContentComponent controller;

    EXPECT_EQ (controller.sourcePath, source.getFullPathName());
    EXPECT_EQ (controller.stage, 0);
    EXPECT_EQ (visiblePages (controller), "welcome");
    EXPECT_EQ (controller.welcomePage.textEditor->getText(), "Hello\nWorld\n");
    EXPECT_EQ (controller.getWidth(), 600);
    EXPECT_EQ (controller.getHeight(), 520);

    for (auto* page : std::initializer_list<juce::Component*> { &controller.welcomePage, &controller.finishedPage,
                                                                &controller.optionsPage })
        EXPECT_EQ (page->getBounds(), controller.getLocalBounds());
    EXPECT_EQ (controller.welcomePage.owner, &controller);
    EXPECT_EQ (controller.optionsPage.owner, &controller);
    EXPECT_EQ (controller.finishedPage.owner, &controller);
    EXPECT_EQ (controller.getIndexOfChildComponent (&controller.tooltipWindow), controller.getNumChildComponents() - 1);
    EXPECT_TRUE (controller.tooltipWindow.isAlwaysOnTop());
}

TEST_F (ControllerTest, VersionLineIsTheFirstLineOnEveryPage)
{
    struct Case { const char* name; std::optional<std::string> bytes; const char* shown; };
    const Case cases[] = {
        { "several lines", "Orvalo 2.1.0\r\nbuild 77\n", "Orvalo 2.1.0" },
        { "empty first line", "\nOrvalo 2.1.0\n", "" },
        { "empty file", "", "Orvalo Installer" },
        { "missing file", std::nullopt, "Orvalo Installer" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        source.getChildFile ("version.txt").deleteFile();
        if (c.bytes)
            put ("version.txt", *c.bytes);

        MainContentComponent controller;
        EXPECT_EQ (versionLabels (controller), juce::StringArray (c.shown, c.shown, c.shown));
    }
}

TEST_F (ControllerTest, NextStepNeedsTheMarkerFile)
{
    // On this case-sensitive file system "version.txt" is not the marker.
    put ("version.txt", "Orvalo 2.1.0\n");
    MainContentComponent controller;

    for (int press = 0; press < 2; ++press)
    {
        const auto box = pressNextStep (controller);
        EXPECT_TRUE (box.shown);
        EXPECT_EQ (box.componentName, "Error!");
        EXPECT_EQ (box.message, missingFilesMessage);
        EXPECT_EQ (box.icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (box.buttons, juce::StringArray ("OK"));
        EXPECT_EQ (controller.stage, 0);
        EXPECT_EQ (visiblePages (controller), "welcome");
    }
    EXPECT_EQ (versionLabels (controller)[0], "Orvalo 2.1.0");

    // Once the folder is complete on disk the same button moves on.
    put ("Version.txt", "");
    put ("version.txt", "Orvalo 2.2.0\n");
    const auto box = pressNextStep (controller);
    EXPECT_FALSE (box.shown);
    EXPECT_EQ (controller.stage, 1);
    EXPECT_EQ (visiblePages (controller), "options");
    EXPECT_EQ (versionLabels (controller), juce::StringArray ("Orvalo 2.2.0", "Orvalo 2.2.0", "Orvalo 2.2.0"));
}

TEST_F (ControllerTest, MarkerAloneIsEnoughAndKeepsTheInitialVersionLine)
{
    put ("Version.txt", "");
    MainContentComponent controller;

    const auto box = pressNextStep (controller);
    EXPECT_FALSE (box.shown);
    EXPECT_EQ (controller.stage, 1);
    EXPECT_EQ (visiblePages (controller), "options");
    EXPECT_EQ (versionLabels (controller), juce::StringArray ("Orvalo Installer", "Orvalo Installer", "Orvalo Installer"));
}

TEST_F (ControllerTest, MissingSourceFolderFailsTheStep)
{
    source.deleteRecursively();
    MainContentComponent controller;
    EXPECT_EQ (controller.welcomePage.textEditor->getText(),
               "Select the correct source folder where the install files are stored at.");

    const auto box = pressNextStep (controller);
    EXPECT_EQ (box.componentName, "Error!");
    EXPECT_EQ (controller.stage, 0);
}
