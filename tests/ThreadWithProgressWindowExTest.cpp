/*
 * Exercises the installer worker against real files in a temporary folder. The cases are whole
 * runs compared byte for byte with golden logs, the per-file transfer rule, failure and
 * cancellation in mid-copy, leftovers of killed runs, concurrent workers, link handling,
 * descriptor leaks, and destination paths that are not absolute. Each test gets a fresh
 * InstallTest tree and a worker from makeWorker, and TearDown closes and deletes that worker's
 * log. The helpers in the anonymous namespace read modes and times without following links, swap
 * absolute paths in logs for placeholders so golden files stay portable, and read back the
 * progress the worker's window would draw.
 */
#include "TestSupport.h"

#include "install/ItemCopier.h"
#include "install/ThreadWithProgressWindowEx.h"

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    struct timespec modificationOf (const juce::File& item)
    {
        struct stat st {};
        // lstat reads a link's own times rather than its target's; if it fails, the zeroed struct
        // is returned.
        lstat (pathOf (item).c_str(), &st);
        return st.st_mtim;
    }

    mode_t modeOf (const juce::File& item)
    {
        struct stat st {};
        lstat (pathOf (item).c_str(), &st);
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
        return st.st_mode & 07777;
    }

    void replaceAll (std::string& text, const juce::String& from, const std::string& to)
    {
        const auto needle = from.toStdString();
        // The search resumes after the inserted text, so a replacement that contains the needle is
        // not replaced again. Example: "/t" to "@T@" in "/t/a /t" gives "@T@/a @T@".
        for (auto at = text.find (needle); at != std::string::npos; at = text.find (needle, at + to.size()))
            text.replace (at, needle.size(), to);
    }

    /** Writes `megabytes` of real (not sparse) data, so copying it takes a while. */
    void writeLargeFile (const juce::File& file, int megabytes)
    {
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        // Blocks of 1 MiB of real bytes; the stop test writes 300 of them.
        const std::string block (1024 * 1024, 's');
        for (int i = 0; i < megabytes; ++i)
            out.write (block.data(), block.size());
    }

    /** What the window's progress bar would draw. */
    class ProgressCatcher final : public juce::LookAndFeel_V4
    {
    public:
        double drawn = -1.0;

        void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int, int, double progress, const juce::String&) override
        {
            // Keeps only the last value passed in and paints nothing.
            drawn = progress;
        }
    };

    // Returns -1 when no alert window holds a progress bar; otherwise returns the value the bar
    // draws.
    double progressShownByTheWindow()
    {
        // The bar lives in the worker's (unshown) window; it takes the worker's value on its timer.
        juce::ProgressBar* bar = nullptr;
        // Every top-level alert window is scanned; if several bars exist, the last one found wins.
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* window = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                for (auto* child : window->getChildren())
                    if (auto* found = dynamic_cast<juce::ProgressBar*> (child))
                        bar = found;
        if (bar == nullptr)
            return -1.0;

        ProgressCatcher catcher;
        bar->setLookAndFeel (&catcher);
        // The bar needs a non-empty size for the snapshot to call its painting at all.
        bar->setSize (200, 20);
        // 150 ms lets the bar's timer fire at least once, so it picks up the worker's latest
        // value.
        pumpMessages (150);
        // Painting the snapshot calls drawProgressBar on the catcher; the image itself is thrown
        // away.
        bar->createComponentSnapshot (bar->getLocalBounds());
        // Restores the default look before catcher goes out of scope, so the bar is left holding
        // no pointer to it.
        bar->setLookAndFeel (nullptr);
        return catcher.drawn;
    }
}

class ThreadWithProgressWindowExTest : public InstallTest
{
protected:
    // Initialised after InstallTest's members, so the paths are set even though SetUp has not yet
    // created the folders.
    std::unique_ptr<ThreadWithProgressWindowEx> worker = makeWorker();

    void TearDown() override
    {
        // The stream is closed before its file is deleted; resetting a null stream does nothing.
        worker->logStream.reset();
        worker->logFile.deleteFile();
    }

    /** The log as the controller reads it after the run, paths replaced by placeholders. */
    std::string logAfterRun (ThreadWithProgressWindowEx& w) const
    {
        // Resetting flushes and closes the log, so every line is on disk before it is read.
        w.logStream.reset();
        auto text = readBytes (w.logFile);
        replaceAll (text, source.getFullPathName(), "@SOURCE@");
        replaceAll (text, pluginsFolder.getFullPathName(), "@PLUGINS@");
        replaceAll (text, dataFolder.getFullPathName(), "@DATA@");
        return text;
    }

    static std::string golden (const char* name)
    {
        // Golden logs are read from the install folder below ORVALO_TEST_DATA_DIR; a missing file
        // reads as empty.
        return readBytes (juce::File (ORVALO_TEST_DATA_DIR).getChildFile ("install").getChildFile (name));
    }

    std::string lastLineOf (ThreadWithProgressWindowEx& w) const
    {
        auto log = logAfterRun (w);
        EXPECT_GE (log.size(), 2u);
        // Example: "a\r\nb\r\n" becomes "a\r\nb". rfind finds the last '\n', so "b" is returned;
        // with only one line, npos + 1 wraps to 0 and the whole line comes back.
        log.resize (log.size() - 2);  // the final "\r\n"
        return log.substr (log.rfind ('\n') + 1);
    }
};

//==============================================================================
TEST_F (ThreadWithProgressWindowExTest, InstallsEveryCategoryAndLogsItExactly)
{
    // Control files and names left out of the total.
    for (auto* name : { "version.txt", "readme.txt", ".DS_Store", "paths.txt",
                        "plugins/Components/.DS_Store", "data/Skins/Dark/.DS_Store", "data/Presets/Factory/.DS_Store",
                        "data/Skins/readme.txt", "data/Skins/install log.txt",
                        "data/Skins/notes.doc", "data/Modules/x.txt" })
        makeFile (source.getChildFile (name), name, someTime);

    // The bundle and its binary have non-ASCII names, so the run must carry UTF-8 names through
    // copying and logging.
    const auto bundle = source.getChildFile (juce::String::fromUTF8 (u8"plugins/Components/\u00d6l Synth.component"));
    // Both the 0755 mode and a 5 ns modification time must carry over to the installed binary.
    makeFileWithMode (bundle.getChildFile (juce::String::fromUTF8 (u8"Contents/MacOS/\u00d6l Synth")), "binary", 0755, someTime, 5);
    makeFile (bundle.getChildFile ("Contents/Info.plist"), "<plist/>", someTime);
    bundle.getChildFile ("Contents/Resources").createDirectory();
    // A relative link inside the bundle must be copied as a link, and it must resolve to the
    // installed Info.plist.
    ASSERT_EQ (symlink ("../Info.plist", pathOf (bundle.getChildFile ("Contents/Resources/Info link")).c_str()), 0);
    // Folders are dated after their contents and deepest first, because adding a child changes a
    // folder's modification time.
    setTime (bundle.getChildFile ("Contents/Resources"), someTime);
    setTime (bundle.getChildFile ("Contents"), someTime);
    // 999 ns checks that the bundle's own time is kept below one second.
    setTime (bundle, someTime, 999);

    makeFileWithMode (source.getChildFile ("plugins/VST/Single.vst"), "single", 0750);

    // Hidden file with a private mode and a sub-second time, all of which must carry over.
    makeFileWithMode (source.getChildFile ("data/Skins/.hidden.xml"), "<skin/>", 0600, someTime, 123456789);
    makeFile (source.getChildFile ("data/Skins/Dark/Knob.PNG"), "png", someTime);
    makeFile (source.getChildFile ("data/Extras/Template.hvxtplt"), "template", someTime);
    makeFile (source.getChildFile (juce::String::fromUTF8 (u8"data/SoundSets/Kick \u00dcn\u00efcode.wav")), "kick", someTime);
    makeFile (source.getChildFile ("data/SoundSets/Pads/Warm/pad.sfz"), "pad", someTime);
    makeFile (source.getChildFile ("data/Presets/Factory/Bass/Sub.hvxpreset"), "sub", someTime);
    makeFile (source.getChildFile ("data/Presets/Factory/Lead.HVXPRESET"), "lead", someTime);

    // Already installed: a newer sound (kept), an older preset (updated), the user's settings.
    const auto newerKick = makeFile (dataFolder.getChildFile (juce::String::fromUTF8 (u8"SoundSets/Kick \u00dcn\u00efcode.wav")),
                                     "newer kick", someTime + 1);
    // Older than the source by one second, so the run must replace it with "sub".
    makeFile (dataFolder.getChildFile ("Presets/Factory/Bass/Sub.hvxpreset"), "old sub", someTime - 1);
    const auto settings = makeFile (dataFolder.getChildFile ("Main Settings.xml"), "<settings/>", someTime);

    // With resetUserSettings set, the run deletes Main Settings.xml from the data folder.
    worker->resetUserSettings = true;
    worker->run();
    // The whole log must equal the golden file byte for byte, once absolute paths are replaced by
    // placeholders.
    EXPECT_EQ (logAfterRun (*worker), golden ("first-install.log"));

    const auto installedBundle = pluginsFolder.getChildFile (juce::String::fromUTF8 (u8"Components/\u00d6l Synth.component"));
    EXPECT_EQ (readBytes (installedBundle.getChildFile (juce::String::fromUTF8 (u8"Contents/MacOS/\u00d6l Synth"))), "binary");
    EXPECT_EQ (modeOf (installedBundle.getChildFile (juce::String::fromUTF8 (u8"Contents/MacOS/\u00d6l Synth"))), 0755u);
    EXPECT_EQ (installedBundle.getChildFile ("Contents/Resources/Info link").getLinkedTarget(),
               installedBundle.getChildFile ("Contents/Info.plist"));
    EXPECT_TRUE (installedBundle.getChildFile ("Contents/Resources/Info link").isSymbolicLink());
    EXPECT_EQ (modificationOf (installedBundle).tv_nsec, 999);
    EXPECT_EQ (modeOf (pluginsFolder.getChildFile ("VST/Single.vst")), 0750u);
    EXPECT_EQ (readBytes (dataFolder.getChildFile ("Skins/.hidden.xml")), "<skin/>");
    EXPECT_EQ (modificationOf (dataFolder.getChildFile ("Skins/.hidden.xml")).tv_nsec, 123456789);
    EXPECT_EQ (modeOf (dataFolder.getChildFile ("Skins/.hidden.xml")), 0600u);
    EXPECT_EQ (readBytes (dataFolder.getChildFile ("Presets/Factory/Bass/Sub.hvxpreset")), "sub");
    EXPECT_EQ (readBytes (newerKick), "newer kick");
    EXPECT_FALSE (dataFolder.getChildFile ("Modules").exists());
    EXPECT_FALSE (dataFolder.getChildFile ("Skins/notes.doc").exists());
    EXPECT_FALSE (dataFolder.getChildFile ("Skins/Dark/.DS_Store").exists());
    EXPECT_FALSE (pluginsFolder.getChildFile ("Components/.DS_Store").exists());
    EXPECT_FALSE (settings.exists());
    // run() closes its log itself when it finishes.
    EXPECT_EQ (worker->logStream, nullptr);

    // From the same source again: everything is up to date but the extras.
    auto again = makeWorker();
    again->resetUserSettings = true;
    again->run();
    EXPECT_EQ (logAfterRun (*again), golden ("second-install.log"));
    // TearDown deletes only the fixture's worker's log, so this one is removed here.
    again->logFile.deleteFile();
}

TEST_F (ThreadWithProgressWindowExTest, EmptySourceLogsHeadersAndZeroTotals)
{
    // The three folders are fresh and empty, so the log holds only headers and zero totals.
    worker->run();
    EXPECT_EQ (logAfterRun (*worker), golden ("empty-install.log"));
}

TEST_F (ThreadWithProgressWindowExTest, NothingCountedStillGivesAFiniteProgress)
{
    // An empty bundle holds no file to count, yet it is handled.
    source.getChildFile ("plugins/VST3/Empty.vst3").createDirectory();

    worker->run();

    // Nothing is counted, yet processedFiles reaches 5, so the progress computation has to cope
    // with a zero total.
    EXPECT_EQ (worker->totalFiles, 0);
    EXPECT_EQ (worker->processedFiles, 5);
    // The bar must be drawn full rather than with an undefined value.
    EXPECT_EQ (progressShownByTheWindow(), 1.0);
}

TEST_F (ThreadWithProgressWindowExTest, UpdateLogWithoutALogStillCountsAndReportsTheStop)
{
    worker->totalFiles = 4;
    ASSERT_EQ (worker->logStream, nullptr);

    // A true second argument counts the line as processed, a false one does not. Without a log
    // stream, the lines are dropped but still counted, and false means no stop was requested.
    EXPECT_FALSE (worker->updateLog ("      Knob.png -  copied OK", true));
    EXPECT_FALSE (worker->updateLog (">\n> processing extra files", false));
    EXPECT_EQ (worker->processedFiles, 1);

    worker->signalThreadShouldExit();
    // Once the stop is raised, updateLog still counts the line and returns true.
    EXPECT_TRUE (worker->updateLog ("      Pad.wav -  copied OK", true));
    EXPECT_EQ (worker->processedFiles, 2);
}

//==============================================================================
TEST_F (ThreadWithProgressWindowExTest, ProcessFileFollowsTheTransferRule)
{
    // The state of the target path before processFile runs.
    enum class Target { absent, older, sameSecond, newer, fullFolder };
    // How the destination folder is set up: existing, several levels missing, or blocked by a
    // regular file.
    enum class Folder { present, missingDeep, parentIsFile };

    struct Case
    {
        const char* name;
        Target target;
        Folder folder;
        bool plugin, replaceAll, alwaysReplace;
        const char* outcome;   // the line after "      <name> - "
        // Amounts processFile adds to counters preset to 10 and 20. In the table, the plug-in rows
        // always add 4 to processedFiles and add 5 to updatedFiles when they install; the other
        // rows add 1 to updatedFiles when they install.
        int processedAdded, updatedAdded;
        bool installed;
    };

    // The outcome texts differ in their leading spaces, and the comparison keeps those spaces
    // exactly.
    const Case cases[] = {
        { "absent",             Target::absent,     Folder::present,      false, false, false, " copied OK",                      0, 1, true  },
        { "older",              Target::older,      Folder::present,      false, false, false, "updated OK",                      0, 1, true  },
        { "same second",        Target::sameSecond, Folder::present,      false, false, false, "ignored",                         0, 0, false },
        { "newer",              Target::newer,      Folder::present,      false, false, false, "ignored",                         0, 0, false },
        { "newer, replace all", Target::newer,      Folder::present,      false, true,  false, " replaced OK",                    0, 1, true  },
        { "newer, extras",      Target::newer,      Folder::present,      false, false, true,  " replaced OK",                    0, 1, true  },
        { "plug-in absent",     Target::absent,     Folder::present,      true,  false, false, " copied OK",                      4, 5, true  },
        { "plug-in newer",      Target::newer,      Folder::present,      true,  false, false, "ignored",                         4, 0, false },
        { "plug-in older",      Target::older,      Folder::present,      true,  false, false, "updated OK",                      4, 5, true  },
        { "folder deep",        Target::absent,     Folder::missingDeep,  false, false, false, " copied - also created folder -  OK", 0, 1, true },
        { "folder refused",     Target::absent,     Folder::parentIsFile, false, false, false, " copied - Not a directory",       0, 0, false },
        { "plug-in refused",    Target::absent,     Folder::parentIsFile, true,  false, false, " copied - Not a directory",       4, 0, false },
        { "full folder",        Target::fullFolder, Folder::present,      false, true,  false, " replaced ERROR",                 0, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case works in its own subfolder named after it, so no case sees another's files.
        const auto caseFolder = temp / c.name;
        // The source time has a late sub-second part, the same-second target an early one.
        const auto sourceFile = makeFile (caseFolder.getChildFile ("source/Lead.hvxpreset"), "new", someTime, 900000000);

        auto destination = caseFolder.getChildFile ("installed");
        if (c.folder == Folder::missingDeep)
            destination = caseFolder.getChildFile ("installed/a/b/c");
        else if (c.folder == Folder::parentIsFile)
            destination = makeFile (caseFolder.getChildFile ("installed"), "a file", someTime).getChildFile ("sub");
        else
            destination.createDirectory();

        const auto target = destination.getChildFile ("Lead.hvxpreset");
        switch (c.target)
        {
            case Target::absent:     break;
            case Target::older:      makeFile (target, "old", someTime - 1); break;
            // Same whole second as the source but earlier nanoseconds; the table expects
            // "ignored", so times within one second count as equal.
            case Target::sameSecond: makeFile (target, "old", someTime, 100000000); break;
            case Target::newer:      makeFile (target, "old", someTime + 1); break;
            // A non-empty folder sits where the file should go, dated one second older; replacing
            // it must fail and keep its content.
            case Target::fullFolder: makeFile (target.getChildFile ("inside"), "old", someTime);
                                     setTime (target, someTime - 1); break;
        }

        auto w = makeWorker();
        w->replaceAllFiles = c.replaceAll;
        // The counters are preset so the checks measure increments rather than absolute values.
        w->processedFiles = 10;
        w->updatedFiles = 20;

        EXPECT_EQ (w->processFile (destination.getFullPathName(), sourceFile, c.plugin, c.alwaysReplace),
                   "      Lead.hvxpreset - " + juce::String (c.outcome));
        EXPECT_EQ (w->processedFiles, 10 + c.processedAdded);
        EXPECT_EQ (w->updatedFiles, 20 + c.updatedAdded);

        if (c.installed)
            EXPECT_EQ (readBytes (target), "new");
        else if (c.target == Target::fullFolder)
            EXPECT_EQ (readBytes (target.getChildFile ("inside")), "old");
        else if (c.target != Target::absent)
            EXPECT_EQ (readBytes (target), "old");
        else
            EXPECT_FALSE (target.exists());
        // The source file is never moved or changed, in any case.
        EXPECT_EQ (readBytes (sourceFile), "new");
    }
}

TEST_F (ThreadWithProgressWindowExTest, PluginInstalledOntoItselfIsLeftAlone)
{
    // Two getParentDirectory calls climb from Contents/binary to Synth.vst3.
    const auto bundle = makeFile (source.getChildFile ("plugins/VST3/Synth.vst3/Contents/binary"), "binary", someTime)
                            .getParentDirectory().getParentDirectory();
    worker->replaceAllFiles = true;

    // The destination is the folder that already holds the bundle, so source and target are the
    // same item. Even with replaceAllFiles set, the item must be ignored and left intact.
    EXPECT_EQ (worker->processFile (bundle.getParentDirectory().getFullPathName(), bundle, true, false),
               "      Synth.vst3 - ignored");
    EXPECT_EQ (readBytes (bundle.getChildFile ("Contents/binary")), "binary");
    EXPECT_EQ (worker->updatedFiles, 0);
}

//==============================================================================
TEST_F (ThreadWithProgressWindowExTest, CopyFailingMidwayKeepsTheOldTarget)
{
    // A destination too small for the new file: the copy runs out of room halfway.
    const auto small = temp / "small";
    small.createDirectory();
    // Mounting needs privileges, so the test is skipped where it fails. A 1 MiB tmpfs cannot hold
    // the 2 MiB source below.
    if (mount ("tmpfs", pathOf (small).c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror (errno);

    const auto target = makeFile (small.getChildFile ("Presets/Lead.hvxpreset"), "old", someTime - 1);
    // 2 MiB of data, twice the room on the small file system.
    const auto sourceFile = makeFile (source.getChildFile ("data/Presets/Lead.hvxpreset"), std::string (2 * 1024 * 1024, 'n'), someTime);

    const auto line = worker->processFile (target.getParentDirectory().getFullPathName(), sourceFile, false, false);
    const auto oldContent = readBytes (target);
    const auto leftovers = temporaryItemsBelow (small);
    // Everything is read before unmounting, because these files exist only inside the tmpfs.
    umount2 (pathOf (small).c_str(), MNT_DETACH);

    EXPECT_EQ (line, "      Lead.hvxpreset - updated ERROR");
    EXPECT_EQ (oldContent, "old");
    EXPECT_TRUE (leftovers.isEmpty()) << leftovers.joinIntoString (", ");
    EXPECT_EQ (worker->updatedFiles, 0);
}

TEST_F (ThreadWithProgressWindowExTest, StopDuringALargeCopyEndsTheRunAndKeepsTheOldTarget)
{
    // 300 MiB keeps the copy going long enough for the canceller to see its temporary item.
    writeLargeFile (source.getChildFile ("data/Presets/Big.hvxpreset"), 300);
    makeFile (source.getChildFile ("data/Presets/Later.hvxpreset"), "later", someTime);
    const auto target = makeFile (dataFolder.getChildFile ("Presets/Big.hvxpreset"), "old", someTime);
    const auto settings = makeFile (dataFolder.getChildFile ("Main Settings.xml"), "<settings/>", someTime);
    worker->replaceAllFiles = true;
    worker->resetUserSettings = true;

    // Raises the stop, as the window's Cancel does, once the big copy is under way.
    std::atomic<bool> runEnded { false };
    // Polls every millisecond for a temporary item in the data folder, which marks the copy as
    // under way; runEnded stops the polling if the run ends first.
    std::thread canceller ([&]
    {
        while (! runEnded && temporaryItemsBelow (dataFolder).isEmpty())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        worker->signalThreadShouldExit();
    });

    worker->run();
    // Set before join, so the canceller's loop ends even if no temporary item ever appeared.
    runEnded = true;
    canceller.join();

    // The stop makes the big file's line the last one: no totals follow, Later is never copied,
    // and the settings are not reset.
    EXPECT_EQ (lastLineOf (*worker), "      Big.hvxpreset -  replaced ERROR");
    EXPECT_EQ (readBytes (target), "old");
    EXPECT_TRUE (temporaryItemsBelow (dataFolder).isEmpty());
    EXPECT_FALSE (dataFolder.getChildFile ("Presets/Later.hvxpreset").exists());
    EXPECT_TRUE (settings.exists());
}

TEST_F (ThreadWithProgressWindowExTest, LeftoversOfAKilledRunAreCleanedOnTheNextInstall)
{
    makeFile (source.getChildFile ("plugins/VST/Synth.vst/Contents/binary"), "binary", someTime);
    makeFile (source.getChildFile ("data/Skins/Knob.png"), "knob", someTime);

    // What an install killed midway leaves: half-made items of a process that is gone.
    const juce::String prefix (ItemCopier::temporaryPrefix), deadInstall ("-99999999-k1ll3d");
    // A prefix, a real item name and a suffix mimic the temporary names of an earlier install. The
    // plug-in leftover is a folder and the data leftover a file, so both kinds must be removed.
    makeFile (pluginsFolder.getChildFile ("VST/" + prefix + "Synth.vst" + deadInstall + "/Contents/binary"), "half", someTime);
    makeFile (dataFolder.getChildFile ("Skins/" + prefix + "Knob.png" + deadInstall), "ha", someTime);

    worker->run();

    EXPECT_TRUE (temporaryItemsBelow (pluginsFolder).isEmpty());
    EXPECT_TRUE (temporaryItemsBelow (dataFolder).isEmpty());
    EXPECT_EQ (readBytes (pluginsFolder.getChildFile ("VST/Synth.vst/Contents/binary")), "binary");
    EXPECT_EQ (readBytes (dataFolder.getChildFile ("Skins/Knob.png")), "knob");
}

TEST_F (ThreadWithProgressWindowExTest, TwoWorkersAtOnceKeepSeparatePrivateLogs)
{
    makeFile (source.getChildFile ("data/Skins/Knob.png"), "knob", someTime);
    auto other = makeWorker();
    // This source folder does not exist, so only the first worker copies Knob.png.
    other->sourcePath = (temp / "other source").getFullPathName();

    // Both runs overlap in time, which would clash on any shared log path.
    std::thread first ([&] { worker->run(); });
    std::thread second ([&] { other->run(); });
    first.join();
    second.join();

    EXPECT_NE (worker->logFile, other->logFile);
    for (auto* w : { worker.get(), other.get() })
    {
        SCOPED_TRACE (w->sourcePath);
        EXPECT_TRUE (w->logFile.getFileName().startsWith ("install log"));
        EXPECT_TRUE (w->logFile.getFileName().endsWith (".txt"));
        // Each log lives directly in /tmp, readable and writable by its owner only.
        EXPECT_EQ (w->logFile.getParentDirectory(), juce::File ("/tmp"));
        EXPECT_EQ (modeOf (w->logFile), 0600u);

        const auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 (readBytes (w->logFile).c_str()));
        // The second line of each log names that worker's own source.
        EXPECT_EQ (lines[1], "> source path: " + w->sourcePath);
        EXPECT_EQ (lines.contains ("      Knob.png -  copied - also created folder -  OK"), w == worker.get());
    }
    other->logFile.deleteFile();
}

TEST_F (ThreadWithProgressWindowExTest, LinkAtTheOldFixedLogPathIsNeverWrittenThrough)
{
    // A fixed name that a log could take; if anything already sits there, the test cannot run
    // without touching it.
    const juce::File fixedPath ("/tmp/install log.txt");
    if (fixedPath.exists() || fixedPath.isSymbolicLink())
        GTEST_SKIP() << "another install's log is in the way";

    const auto victim = makeFile (temp / "victim", "precious", someTime);
    // A link planted at that name, pointing at a file whose content must not change.
    ASSERT_EQ (symlink (pathOf (victim).c_str(), pathOf (fixedPath).c_str()), 0);

    worker->run();
    const bool stillALink = fixedPath.isSymbolicLink();
    // The link is removed right after the run, before any check.
    unlink (pathOf (fixedPath).c_str());

    EXPECT_TRUE (stillALink);
    EXPECT_EQ (readBytes (victim), "precious");
    EXPECT_NE (worker->logFile, fixedPath);
    EXPECT_FALSE (worker->logFile.isSymbolicLink());
}

TEST_F (ThreadWithProgressWindowExTest, LinkLoopsInTheSourceAreNeverFollowed)
{
    makeFile (source.getChildFile ("data/Skins/Knob.png"), "knob", someTime);
    // "up" points at the parent and "here.png" at its own folder, so following either would loop.
    ASSERT_EQ (symlink ("..", pathOf (source.getChildFile ("data/Skins/up")).c_str()), 0);
    ASSERT_EQ (symlink (".", pathOf (source.getChildFile ("data/Skins/here.png")).c_str()), 0);
    source.getChildFile ("plugins/VST").createDirectory();
    // A plug-in link that points back to its own folder, making a third loop.
    ASSERT_EQ (symlink ("../VST", pathOf (source.getChildFile ("plugins/VST/Loop.vst")).c_str()), 0);

    worker->run();

    EXPECT_EQ (worker->totalFiles, 4);   // the three links and the skin
    EXPECT_EQ (lastLineOf (*worker), "      total number of files updated: 7");
    // The links are installed as links, not as copies of what they point to.
    EXPECT_TRUE (pluginsFolder.getChildFile ("VST/Loop.vst").isSymbolicLink());
    EXPECT_TRUE (dataFolder.getChildFile ("Skins/here.png").isSymbolicLink());
}

TEST_F (ThreadWithProgressWindowExTest, RunsLeaveNoFolderOpen)
{
    const auto openDescriptors = []
    {
        // One entry per open descriptor. The listing's own descriptor appears in every count
        // alike, so counts taken at different times compare fairly.
        return juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories);
    };

    // Twelve preset folders, each two levels deep, make the walk open many folders.
    for (int i = 0; i < 12; ++i)
        makeFile (source.getChildFile ("data/Presets/Bank " + juce::String (i) + "/Sub/Lead.hvxpreset"), "lead", someTime);
    makeFile (source.getChildFile ("plugins/VST3/Synth.vst3/Contents/binary"), "binary", someTime);
    setTime (source.getChildFile ("plugins/VST3/Synth.vst3"), someTime);
    // An older installed bundle with an extra file; replacing the bundle must remove that file.
    makeFile (pluginsFolder.getChildFile ("VST3/Synth.vst3/Contents/old"), "old", someTime - 1);
    setTime (pluginsFolder.getChildFile ("VST3/Synth.vst3"), someTime - 1);

    const auto before = openDescriptors();
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE (run);
        // Deletes the log of the worker about to be replaced; the last worker's log is left for
        // TearDown.
        worker->logFile.deleteFile();
        worker = makeWorker();
        worker->run();
        // Equal counts mean the run closed every descriptor it opened.
        EXPECT_EQ (openDescriptors(), before);
    }

    // And the runs did install.
    EXPECT_EQ (readBytes (pluginsFolder.getChildFile ("VST3/Synth.vst3/Contents/binary")), "binary");
    EXPECT_FALSE (pluginsFolder.getChildFile ("VST3/Synth.vst3/Contents/old").exists());
    EXPECT_EQ (readBytes (dataFolder.getChildFile ("Presets/Bank 11/Sub/Lead.hvxpreset")), "lead");
}

TEST_F (ThreadWithProgressWindowExTest, FoldersThatAreNoFullPathGetNothingInstalled)
{
    makeFile (source.getChildFile ("plugins/VST/Legacy.vst"), "plug-in", someTime);
    makeFile (source.getChildFile ("data/Presets/Bass.hvxpreset"), "preset", someTime);
    const auto workingFolder = temp / "working folder";
    workingFolder.createDirectory();
    // What a field may still hold when Install is pressed: its placeholder, nothing, a relative path.
    for (const char* chosen : { "...", "", "Relative/Folder" })
    {
        // Scoped to each iteration, so anything a relative path created would land inside
        // workingFolder and be counted below.
        const ScopedWorkingDirectory inWorkingFolder (workingFolder);
        SCOPED_TRACE (chosen);
        auto w = makeWorker();
        w->pluginsPath = chosen;
        w->dataPath = chosen;
        w->resetUserSettings = true;
        w->run();

        const auto log = juce::String (readBytes (w->logFile));
        w->logFile.deleteFile();
        EXPECT_TRUE (log.contains ("\r\n      Legacy.vst -  copied - not a full folder path\r\n"));
        EXPECT_TRUE (log.contains ("\r\n      Bass.hvxpreset -  copied - not a full folder path\r\n"));
        EXPECT_TRUE (log.contains ("      total number of files updated: 0\r\n"));
    }

    // Nothing was created relative to the working folder by any of the three values.
    EXPECT_EQ (workingFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    // Nor at the root of the file system.
    for (const char* atTheTop : { "/VST", "/Presets", "/Main Settings.xml" })
        EXPECT_FALSE (juce::File (atTheTop).exists()) << atTheTop;
}
