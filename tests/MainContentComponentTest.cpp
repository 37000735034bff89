/*
 * Tests drive the installer's main component through its welcome, options and finished stages
 * against a pretend installer built in a temporary folder. ControllerTest points the application
 * bundle at that folder and creates the "_InstallFiles" source beside it. InstallPathsTest adds
 * the preference lists and "paths.txt", and InstallRunTest adds a small source tree that the real
 * worker copies. Dialog boxes are met by ModalAnswerer objects while the message loop is pumped,
 * and the test reads what they saw afterwards. The bundle override must be in place before any
 * MainContentComponent is built, and TearDown clears it again.
 */
#include "TestSupport.h"

#include "app/ApplicationBundle.h"
#include "stages/MainContentComponent.h"

namespace
{
    // The exact text the error box must show when Next Step finds the source folder incomplete; it
    // is compared whole, line break included.
    const char* const missingFilesMessage = "The selected source install folder does not have the required files!\n"
                                            "Browse to the correct installation folder and try again.";

    /** A pretend installer in a temporary folder, with its "_InstallFiles" beside it. */
    class ControllerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The source folder is looked for beside the .app bundle, so this path makes
            // "Disk/_InstallFiles" the folder a new controller picks up at construction.
            ApplicationBundle::setExecutableForTesting (temp / "Disk/Orvalo Installer.app/Contents/MacOS/Orvalo Installer");
            source = temp / "Disk/_InstallFiles";
            source.createDirectory();
        }

        // Resets the override so that later tests do not resolve their source through this
        // fixture's temporary folder.
        void TearDown() override { ApplicationBundle::setExecutableForTesting ({}); }

        void put (const juce::String& name, const std::string& bytes) const { writeBytes (source.getChildFile (name), bytes); }

        // The order is welcome, finished, options; callers compare against three equal strings,
        // except where only index 0 (the welcome page) is checked.
        static juce::StringArray versionLabels (MainContentComponent& c)
        {
            return { c.welcomePage.productVersionLabel->getText(), c.finishedPage.productVersionLabel->getText(),
                     c.optionsPage.productVersionLabel->getText() };
        }

        // Names go in a fixed order with a trailing space that trim removes, so "finished exit"
        // means the finished page and its exit button are both showing.
        static juce::String visiblePages (MainContentComponent& c)
        {
            juce::String shown;
            if (c.welcomePage.isVisible()) shown << "welcome ";
            if (c.optionsPage.isVisible()) shown << "options ";
            if (c.finishedPage.isVisible()) shown << "finished ";
            if (c.finishedPage.exitButton->isVisible()) shown << "exit ";
            return shown.trim();
        }

        /** The welcome stage was passed: no box, the options page, the version line everywhere. */
        static void expectOptionsStage (MainContentComponent& c, const ModalSeen& box, const juce::String& version)
        {
            EXPECT_FALSE (box.shown);
            EXPECT_EQ (c.stage, 1);
            EXPECT_EQ (visiblePages (c), "options");
            EXPECT_EQ (versionLabels (c), juce::StringArray (version, version, version));
        }

        /** Presses the welcome page's "Next Step" as a user would; answers a box if one comes. */
        static ModalSeen pressNextStep (MainContentComponent& c)
        {
            ModalAnswerer answerer;
            // The click's outcome, including any error box, is only seen after the message loop
            // has run, so the answerer's record is read after pumping.
            c.welcomePage.nextStep->triggerClick();
            pumpMessages (200);
            return answerer.seen;
        }

        TempFolder temp;
        juce::File source;
    };
}

// The readme's CRLF line ends must show as plain LF in the welcome text, and all three pages must
// fill the 600 by 520 component.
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
    // The tooltip window must be the last child added and always on top, so that tooltips draw
    // above every page.
    EXPECT_EQ (controller.getIndexOfChildComponent (&controller.tooltipWindow), controller.getNumChildComponents() - 1);
    EXPECT_TRUE (controller.tooltipWindow.isAlwaysOnTop());
}

// Each case rebuilds the controller, because the version line is read when it is constructed.
TEST_F (ControllerTest, VersionLineIsTheFirstLineOnEveryPage)
{
    struct Case { const char* name; std::optional<std::string> bytes; const char* shown; };
    // Only the first line counts: an empty first line shows empty, while an empty or absent file
    // falls back to "Orvalo Installer".
    const Case cases[] = {
        { "several lines", "Orvalo 2.1.0\r\nbuild 77\n", "Orvalo 2.1.0" },
        { "empty first line", "\nOrvalo 2.1.0\n", "" },
        { "empty file", "", "Orvalo Installer" },
        { "missing file", std::nullopt, "Orvalo Installer" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The source folder lasts across the loop, so the previous case's file is removed before
        // this case writes its own or none.
        source.getChildFile ("version.txt").deleteFile();
        if (c.bytes)
            put ("version.txt", *c.bytes);

        MainContentComponent controller;
        EXPECT_EQ (versionLabels (controller), juce::StringArray (c.shown, c.shown, c.shown));
    }
}

// The marker is "Version.txt" with a capital V, and without it Next Step refuses with the same box
// every time.
TEST_F (ControllerTest, NextStepNeedsTheMarkerFile)
{
    // On this case-sensitive file system "version.txt" is not the marker.
    put ("version.txt", "Orvalo 2.1.0\n");
    MainContentComponent controller;

    // Pressing twice shows that a failed step leaves the controller unchanged, still on stage 0
    // and still on the welcome page.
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
    // The version label still comes from "version.txt" even though the step failed for want of the
    // marker.
    EXPECT_EQ (versionLabels (controller)[0], "Orvalo 2.1.0");

    // Once the folder is complete on disk the same button moves on.
    put ("Version.txt", "");
    // Next Step reads the version again, so the labels change from 2.1.0 to 2.2.0 without
    // rebuilding the controller.
    put ("version.txt", "Orvalo 2.2.0\n");
    expectOptionsStage (controller, pressNextStep (controller), "Orvalo 2.2.0");
}

// With only the empty marker and no version file, the step succeeds and all labels keep the
// fallback name.
TEST_F (ControllerTest, MarkerAloneIsEnoughAndKeepsTheInitialVersionLine)
{
    put ("Version.txt", "");
    MainContentComponent controller;
    expectOptionsStage (controller, pressNextStep (controller), "Orvalo Installer");
}

// With no source folder the welcome text asks for the right folder instead of showing a readme,
// and the step fails with the error box.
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

namespace
{
    /** The options stage reached through the welcome page, with the product's lists under
        "Prefs" and the destinations under "Dest" of the test's folder. */
    class InstallPathsTest : public ControllerTest
    {
    protected:
        // The marker is written here so that every test of this fixture can pass the welcome
        // stage.
        void SetUp() override
        {
            ControllerTest::SetUp();
            put ("Version.txt", "");
            prefs = temp / "Prefs";
            prefs.createDirectory();
            firstList = prefs.getChildFile ("com.orvalo.plugins.plist");
            secondList = prefs.getChildFile ("com.orvalo.data.plist");
            // These folders are not created; they are only the defaults that "paths.txt" names for
            // the options fields.
            pluginsDefault = (temp / "Dest/Plug-Ins").getFullPathName();
            dataDefault = (temp / "Dest/Orvalo Data").getFullPathName();
        }

        // Writes the first numberOfLines entries of a fixed order: plugins default, data default,
        // first list, second list. For example, 2 writes only the two defaults and no list path.
        void writePathsFile (int numberOfLines)
        {
            const juce::StringArray lines { pluginsDefault, dataDefault, firstList.getFullPathName(),
                                            secondList.getFullPathName() };
            juce::String text;
            for (int i = 0; i < numberOfLines; ++i)
                text << lines[i] << "\n";
            put ("paths.txt", text.toStdString());
        }

        // Held by pointer so that a test can end a controller's life in a block and build a fresh
        // one on the same files.
        std::unique_ptr<MainContentComponent> reachOptionsStage()
        {
            auto controller = std::make_unique<MainContentComponent>();
            EXPECT_FALSE (pressNextStep (*controller).shown);
            EXPECT_EQ (controller->stage, 1);
            return controller;
        }

        // Order is plugins, data, Skelda, user, matching the order of the expected arrays in the
        // tests.
        static juce::StringArray fields (MainContentComponent& c)
        {
            return { c.optionsPage.pluginsFolder->getText(), c.optionsPage.dataFolder->getText(),
                     c.optionsPage.sklFolder->getText(), c.optionsPage.userFolder->getText() };
        }

        /** Presses "Install / Update" and answers the outcome box. */
        static ModalSeen pressInstall (MainContentComponent& c)
        {
            ModalAnswerer finished (0, "Finished");
            c.optionsPage.installButton->triggerClick();
            // The wait ends as soon as the "Finished" box has been answered, or after 100 rounds
            // if it never comes.
            for (int i = 0; i < 100 && finished.answered == 0; ++i)
                pumpMessages (50);
            return finished.seen;
        }

        juce::File prefs, firstList, secondList;
        juce::String pluginsDefault, dataDefault;
    };
}

// With no lists yet, the fields show the defaults and "none (optional)", and installing writes
// those literal texts into both new lists.
TEST_F (InstallPathsTest, FirstInstallShowsDefaultsAndCreatesBothLists)
{
    writePathsFile (4);
    auto controller = reachOptionsStage();
    EXPECT_EQ (fields (*controller), juce::StringArray (pluginsDefault, dataDefault, "none (optional)", "none (optional)"));

    // The user picks a Skelda folder and leaves the user folder alone.
    controller->optionsPage.sklFolder->setText ("/Users/me/Skelda Data", juce::dontSendNotification);
    EXPECT_TRUE (pressInstall (*controller).shown);

    EXPECT_EQ (readBytes (firstList), plistOfStrings ({ { "Install Path Skelda", "/Users/me/Skelda Data" },
                                                  { "Install Path Plugins", pluginsDefault },
                                                  { "User Path", "none (optional)" } }));
    EXPECT_EQ (readBytes (secondList), plistOfStrings ({ { "Orvalo Data Path", dataDefault } }));
}

// A two-line "paths.txt" names no lists, so an existing list stays byte for byte, no second list
// is made and the prefs folder still holds one file.
TEST_F (InstallPathsTest, PathsFileOfTwoLinesReadsAndWritesNoList)
{
    writePathsFile (2);
    writeBytes (firstList, plistOfStrings ({ { "Install Path Plugins", "/elsewhere" } }));
    const auto before = readBytes (firstList);

    auto controller = reachOptionsStage();
    EXPECT_EQ (fields (*controller), juce::StringArray (pluginsDefault, dataDefault, "none (optional)", "none (optional)"));
    EXPECT_TRUE (pressInstall (*controller).shown);

    EXPECT_EQ (readBytes (firstList), before);
    EXPECT_FALSE (secondList.exists());
    EXPECT_EQ (prefs.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// A list without a key leaves that field empty rather than showing "none (optional)"; the data
// field keeps its default because the second list is absent.
TEST_F (InstallPathsTest, ListWithoutAKeyLeavesThatFieldEmpty)
{
    writePathsFile (4);
    writeBytes (firstList, plistOfStrings ({ { "Install Path Plugins", "/Library/Audio/Plug-Ins" },
                                       { "Install Path Skelda", "/Users/me/Skelda" } }));

    auto controller = reachOptionsStage();
    EXPECT_EQ (fields (*controller), juce::StringArray ("/Library/Audio/Plug-Ins", dataDefault, "/Users/me/Skelda", ""));
}

// Rewriting a list must keep its other settings, hold each install key exactly once and read back
// the latest choices.
TEST_F (InstallPathsTest, ReinstallKeepsOnePairPerKeyWithTheLatestChoice)
{
    writePathsFile (4);
    // A list the product keeps, holding a setting of its own besides the install folders.
    writeBytes (firstList, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                           "<key>Window Size</key><integer>3</integer>"
                           "<key>Install Path Plugins</key><string>/old/plugins</string>"
                           "<key>User Path</key><string>/old/user</string></dict></plist>\n");
    {
        auto controller = reachOptionsStage();
        EXPECT_EQ (fields (*controller), juce::StringArray ("/old/plugins", dataDefault, "", "/old/user"));
        controller->optionsPage.pluginsFolder->setText ((temp / "Dest/New Plug-Ins").getFullPathName(), juce::dontSendNotification);
        controller->optionsPage.userFolder->setText ("/new/user", juce::dontSendNotification);
        EXPECT_TRUE (pressInstall (*controller).shown);
    }

    const auto written = juce::String (readBytes (firstList));
    // The rewritten list uses CRLF line ends and a two-space indent, which the single-line key
    // matches below also rely on.
    EXPECT_TRUE (written.contains ("<key>Window Size</key>\r\n  <integer>3</integer>"));
    const auto lines = juce::StringArray::fromLines (written);
    for (const char* key : { "Install Path Plugins", "Install Path Skelda", "User Path" })
        EXPECT_EQ (std::count (lines.begin(), lines.end(), juce::String ("  <key>") + key + "</key>"), 1) << key;

    auto controller = reachOptionsStage();
    // The old list had no Skelda folder, so the field stayed empty and empty was recorded.
    EXPECT_EQ (fields (*controller), juce::StringArray ((temp / "Dest/New Plug-Ins").getFullPathName(), dataDefault,
                                                        "", "/new/user"));
}

// A list that cannot be parsed yields an empty plugins field and must keep its exact bytes, while
// the second list is still written.
TEST_F (InstallPathsTest, ListThatCannotBeReadIsLeftUntouched)
{
    writePathsFile (4);
    const std::string binaryList ("bplist00\xd1\x01\x02_\x10\x14Install Path Plugins\x00\x08\x0b", 40);
    writeBytes (firstList, binaryList);

    auto controller = reachOptionsStage();
    EXPECT_EQ (fields (*controller), juce::StringArray ("", dataDefault, "", ""));
    controller->optionsPage.pluginsFolder->setText (pluginsDefault, juce::dontSendNotification);
    EXPECT_TRUE (pressInstall (*controller).shown);

    EXPECT_EQ (readBytes (firstList), binaryList);
    EXPECT_EQ (readBytes (secondList), plistOfStrings ({ { "Orvalo Data Path", dataDefault } }));
}

namespace
{
    /** The install stage with the real worker on a small source tree. */
    class InstallRunTest : public InstallPathsTest
    {
    protected:
        // Two files go under "plugins" and two under "data", so both destination folders receive
        // copies.
        void SetUp() override
        {
            InstallPathsTest::SetUp();
            writePathsFile (4);
            put ("plugins/VST3/Synth.vst3/Contents/MacOS/Synth", "binary");
            put ("plugins/VST/Legacy.vst", "single file");
            put ("data/Presets/Factory/Bass.hvxpreset", "<preset/>");
            put ("data/Skins/Default/Skin.xml", "<skin/>");
        }

        /** Leaves the welcome page, sets the options, presses "Install / Update" and answers
            the boxes; `duringRun` looks at the controller while the progress window is up. */
        ModalSeen install (MainContentComponent& c, bool replace, const juce::String& outcomeBox,
                           int progressAnswer = ModalAnswerer::peekOnly)
        {
            if (replace)
                c.optionsPage.replaceFiles->setToggleState (true, juce::dontSendNotification);

            // The callback runs while the progress window is up, so the page state and summary
            // text are captured into fields for checking after the run.
            ModalAnswerer progress (progressAnswer, "... Installing ...", [&] (juce::Component&)
            {
                textDuringRun = c.finishedPage.textEditor->getText();
                pagesDuringRun = visiblePages (c);
            });
            // Records which pages show while the outcome box is open, before it is answered.
            ModalAnswerer outcome (0, outcomeBox, [&] (juce::Component&) { pagesWhileBoxOpen = visiblePages (c); });

            c.optionsPage.installButton->triggerClick();
            // Waits up to 200 rounds for the outcome box to be answered; returning earlier would
            // read an empty record.
            for (int i = 0; i < 200 && outcome.answered == 0; ++i)
                pumpMessages (50);
            return outcome.seen;
        }

        juce::String textDuringRun, pagesDuringRun, pagesWhileBoxOpen;
    };
}

TEST_F (InstallRunTest, SummaryNamesThePathsAndTheChosenOption)
{
    // Each pass builds a new controller; the second pass runs with replace on over the files the
    // first pass installed.
    for (const bool replace : { false, true })
    {
        auto controller = reachOptionsStage();
        const auto box = install (*controller, replace, "Finished");
        ASSERT_TRUE (box.shown);

        EXPECT_EQ (textDuringRun, "Source Path: " + source.getFullPathName()
                                      + "\nDestination Plugins Path: " + pluginsDefault
                                      + "\nDestination Data Path: " + dataDefault
                                      + (replace ? "\nReplace files" : "\nUpdate files"));
        EXPECT_EQ (pagesDuringRun, "finished");
        EXPECT_EQ (controller->stage, 2);
        // The worker's replace flag must follow the toggle, and the summary's last line must name
        // the matching choice.
        EXPECT_EQ (controller->installWorker.replaceAllFiles, replace);
    }
}

// The Skelda and user fields are set to folders that do not exist, to show that the run never
// creates them.
TEST_F (InstallRunTest, CompletedRunShowsTheLogThenTheExitButton)
{
    const auto skelda = temp / "Skelda Data";
    const auto user = temp / "User Folder";
    auto controller = reachOptionsStage();
    controller->optionsPage.sklFolder->setText (skelda.getFullPathName(), juce::dontSendNotification);
    controller->optionsPage.userFolder->setText (user.getFullPathName(), juce::dontSendNotification);

    const auto box = install (*controller, false, "Finished");

    EXPECT_EQ (box.message, "Installation Completed");
    EXPECT_EQ (box.icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (box.buttons, juce::StringArray ("OK"));
    EXPECT_EQ (pagesWhileBoxOpen, "finished");
    EXPECT_EQ (visiblePages (*controller), "finished exit");

    const auto text = controller->finishedPage.textEditor->getText();
    // The log opens with the outcome line and the counts for this tree, and it must contain no
    // carriage returns.
    EXPECT_TRUE (text.startsWith ("> Installation completed\n\n> total number of files to be processed: 5\n"
                                  "> source path: " + source.getFullPathName() + "\n"));
    EXPECT_TRUE (text.contains ("\n      Bass.hvxpreset -  copied - also created folder -  OK\n"));
    EXPECT_TRUE (text.endsWith ("\n>\n> installation Finished !\n      total number of files processed: 12\n"
                                "      total number of files updated: 12\n"))
        << text;
    EXPECT_FALSE (text.contains ("\r"));

    // After a finished run the log file is gone and the worker no longer holds a stream.
    EXPECT_FALSE (controller->installWorker.logFile.exists());
    EXPECT_EQ (controller->installWorker.logStream, nullptr);
    EXPECT_EQ (readBytes (temp / "Dest/Plug-Ins/VST3/Synth.vst3/Contents/MacOS/Synth"), "binary");
    EXPECT_EQ (readBytes (temp / "Dest/Orvalo Data/Presets/Factory/Bass.hvxpreset"), "<preset/>");

    // The Skelda and user folders go only into the list; nothing is installed there.
    EXPECT_FALSE (skelda.exists());
    EXPECT_FALSE (user.exists());
}

// The 4000 extra presets raise the count from 5 to 4005 and keep the run going long enough for the
// progress window to be answered with 0.
TEST_F (InstallRunTest, CancelledRunShowsTheNoticeAroundTheLog)
{
    // Enough files that the run is still going when Cancel is pressed.
    for (int i = 0; i < 4000; ++i)
        put ("data/Presets/Many/Preset " + juce::String (i) + ".hvxpreset", "<preset/>");

    auto controller = reachOptionsStage();
    const auto box = install (*controller, false, "Canceled!", 0);

    EXPECT_EQ (box.message, "Installation Canceled by User!");
    EXPECT_EQ (box.icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (pagesWhileBoxOpen, "finished");
    EXPECT_EQ (visiblePages (*controller), "finished exit");

    const auto text = controller->finishedPage.textEditor->getText();
    EXPECT_TRUE (text.startsWith ("> Install canceled by user!\n\n> total number of files to be processed: 4005\n")) << text;
    // The cancel notice appears both at the top and after the log's own last line.
    EXPECT_TRUE (text.endsWith ("\n\n\n> Install canceled by user!"));   // the log's last line ends too
    EXPECT_FALSE (text.contains ("installation Finished !"));
    EXPECT_FALSE (controller->installWorker.logFile.exists());
    EXPECT_EQ (controller->installWorker.logStream, nullptr);
}

TEST_F (InstallRunTest, QuitRequestDuringTheInstallStopsItThenQuits)
{
    for (int i = 0; i < 4000; ++i)
        put ("data/Presets/Many/Preset " + juce::String (i) + ".hvxpreset", "<preset/>");

    int quits = 0;
    // The quit hook is a replaceable static, swapped here to count calls; it is restored right
    // after the wait so that later tests get the real one.
    const auto realQuit = MainContentComponent::quitApplication;
    MainContentComponent::quitApplication = [&] { ++quits; };

    auto controller = reachOptionsStage();
    // Quitting is allowed on the options stage but must be refused while the install runs.
    EXPECT_TRUE (controller->canQuitNow());

    bool quitAllowedDuringRun = true;
    ModalAnswerer progress (ModalAnswerer::peekOnly, "... Installing ...", [&] (juce::Component&)
    {
        quitAllowedDuringRun = controller->canQuitNow();   // the window's close button or SIGTERM
    });
    ModalAnswerer anyBox (0, "Canceled!");

    controller->optionsPage.installButton->triggerClick();
    for (int i = 0; i < 200 && quits == 0; ++i)
        pumpMessages (50);
    MainContentComponent::quitApplication = realQuit;

    // A quit during the run cancels it, quits exactly once and shows no outcome box.
    EXPECT_FALSE (quitAllowedDuringRun);
    EXPECT_EQ (quits, 1);
    EXPECT_FALSE (anyBox.seen.shown);   // nobody is left to read a box
    EXPECT_TRUE (controller->finishedPage.textEditor->getText().startsWith ("> Install canceled by user!\n\n"));
    EXPECT_FALSE (controller->installWorker.logFile.exists());
    // The run stopped before copying every preset, and no partially written files are left in the
    // destination.
    EXPECT_LT ((temp / "Dest/Orvalo Data/Presets/Many").getNumberOfChildFiles (juce::File::findFiles), 4000);
    EXPECT_EQ ((temp / "Dest/Orvalo Data/Presets/Many").getNumberOfChildFiles (juce::File::findFiles, ".orvalo-partial*"), 0);
}
