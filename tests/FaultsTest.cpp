// Installs from bad source trees and onto destinations that fail: every entry must end in a
// line of its own in the log, old targets must survive a failed copy, no temporary item may
// stay behind, and nothing outside the chosen folders may change.

#include "TestSupport.h"

#include "install/ItemCopier.h"
#include "install/ThreadWithProgressWindowEx.h"

#include <climits>
#include <cstring>
#include <map>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Builds a juce::File from raw path bytes read as UTF-8, so that names with non-ASCII letters,
    // line feeds, carriage returns or a leading tilde reach the file system as the exact bytes the
    // test wrote.
    juce::File fileAt (const std::string& path) { return juce::File (juce::String::fromUTF8 (path.c_str())); }

    /** mkdir -p with raw calls, for paths too long for one call: each step goes relative to the last. */
    void makeDeepFolder (const std::string& base, const std::vector<std::string>& steps)
    {
        // Every later step is made and opened relative to the handle of the step before, so no
        // call ever gets more than one name.
        int at = open (base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // An ASSERT in this void helper returns only from the helper, not from the calling test.
        ASSERT_GE (at, 0);
        for (const auto& step : steps)
        {
            // The result is ignored: a step that already exists is fine, and any real failure
            // shows in the openat below.
            mkdirat (at, step.c_str(), 0755);
            const int next = openat (at, step.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // The old handle is closed before the check, so an early return from ASSERT_GE leaves
            // no handle open.
            close (at);
            ASSERT_GE (next, 0) << std::strerror (errno);
            at = next;
        }
        close (at);
    }

    /** Everything below `folder` but the `excluded` folders: kind, size, mode, time, content or
        link text of every item, keyed by path. Two snapshots differ when anything was touched. */
    std::map<std::string, std::string> snapshot (const juce::File& folder, const juce::Array<juce::File>& excluded)
    {
        // A std::map keyed by full path lets EXPECT_EQ compare two snapshots directly and print
        // them when they differ.
        std::map<std::string, std::string> items;
        // The walk does not follow links, so a link to a folder elsewhere is recorded as a link
        // and is not descended into.
        for (const auto& item : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        {
            bool skip = false;
            // An item is skipped when it is an excluded folder itself or lies anywhere below one.
            for (auto& e : excluded)
                skip = skip || item == e || item.isAChildOf (e);
            if (skip)
                continue;

            struct stat st {};
            // lstat, not stat, so a link's own mode, size and time are recorded rather than those
            // of its target.
            lstat (pathOf (item).c_str(), &st);
            // A 6-byte regular file with mode 0644 gives "33188 6 " followed by its time as
            // seconds and nanoseconds and then its bytes; a folder gets only the stat fields.
            std::string state = std::to_string (st.st_mode) + " " + std::to_string (st.st_size) + " "
                              + std::to_string (st.st_mtim.tv_sec) + "." + std::to_string (st.st_mtim.tv_nsec) + " ";
            if (S_ISLNK (st.st_mode))
                state += item.getLinkedTarget().getFullPathName().toStdString();
            else if (S_ISREG (st.st_mode))
                state += readBytes (item);
            items[pathOf (item)] = state;
        }
        return items;
    }

    bool setImmutable (const juce::File& item, bool on)
    {
        // O_NOFOLLOW keeps a link at this place from being followed to its target.
        const int fd = open (pathOf (item).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        // The current flags are read first, so only FS_IMMUTABLE_FL changes and the file system's
        // other flags are written back as they were; false means the ioctl or the open failed.
        bool done = ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done)
        {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        close (fd);
        return done;
    }

    // Repeats `piece` only as many whole times as fit into `bytes`, never cutting it: piece "é" (2
    // bytes) with bytes 250 gives 125 copies, and with 251 still 250 bytes.
    std::string repeated (const std::string& piece, size_t bytes)
    {
        std::string text;
        while (text.size() + piece.size() <= bytes)
            text += piece;
        return text;
    }
}

// Adds to InstallTest a snapshot of everything below the temporary folder except the two chosen
// folders, and the log of the last run split into its lines.
class FaultsTest : public InstallTest
{
protected:
    // SetUp fills this with another product's files, so the snapshot holds items beside the chosen
    // folders that a run could wrongly touch.
    juce::File beside = temp / "Beside";   // what must stay untouched, besides the source
    // Stays empty until ready() runs; tests that move the chosen folders or put items at the
    // destination call ready() themselves once all is in place.
    std::map<std::string, std::string> before;
    // Lines of the last run's log, without their CR LF.
    juce::StringArray log;

    void SetUp() override
    {
        InstallTest::SetUp();
        makeFile (beside.getChildFile ("Components/Keep.component"), "another product's plug-in");
        makeFile (beside.getChildFile ("Presets/Keep.hvxpreset"), "another product's preset");
        makeFile (beside.getChildFile ("Main Settings.xml"), "<settings/>");
    }

    /** Takes the sentinel snapshot: call when the source tree and the destination are ready. */
    void ready() { before = snapshot (temp.get(), { pluginsFolder, dataFolder }); }

    /** Runs the worker once, keeps its log lines (as the finished page shows them) and
        checks that nothing outside the two chosen folders changed. */
    ThreadWithProgressWindowEx& install (bool replaceAll = false)
    {
        // Only the first run of a test takes the snapshot on its own; a later run compares with
        // that same snapshot unless the test clears `before` first.
        if (before.empty())
            ready();

        // Each call makes a new worker, so the counts and the log file of an earlier run play no
        // part.
        worker = makeWorker();
        worker->replaceAllFiles = replaceAll;
        // run() is called on the test's own thread, so the whole install is done when it returns.
        worker->run();

        // A log stream still open after run() returns counts as a run that did not reach its own
        // end.
        EXPECT_EQ (worker->logStream, nullptr) << "the run did not end by itself";
        const auto bytes = readBytes (worker->logFile);
        worker->logFile.deleteFile();
        log.clear();
        // Each line runs from `start` to the next "\r\n", and the next search begins two bytes
        // past it: "a\r\nb\r\n" gives "a" and "b". A lone LF or CR stays inside its line, so a
        // name holding one can only forge a line if the log writes it out as it is.
        for (size_t start = 0, end; (end = bytes.find ("\r\n", start)) != std::string::npos; start = end + 2)
            log.add (juce::String::fromUTF8 (bytes.data() + start, (int) (end - start)));
        // The log must end in CR LF, since the split above silently drops any bytes after the last
        // one.
        EXPECT_TRUE (bytes.size() >= 2 && bytes.compare (bytes.size() - 2, 2, "\r\n") == 0);

        // The chosen folders are excluded as they are now, which is why tests that reassign them
        // call ready() after doing so.
        EXPECT_EQ (snapshot (temp.get(), { pluginsFolder, dataFolder }), before) << "something outside the chosen folders changed";
        EXPECT_TRUE (temporaryItemsBelow (pluginsFolder).isEmpty()) << temporaryItemsBelow (pluginsFolder).joinIntoString ("\n");
        EXPECT_TRUE (temporaryItemsBelow (dataFolder).isEmpty()) << temporaryItemsBelow (dataFolder).joinIntoString ("\n");
        return *worker;
    }

    void expectLine (const juce::String& line) const
    {
        // Whole-line match: the leading blanks and the spacing around the dashes must be exact.
        EXPECT_TRUE (log.contains (line)) << "no line \"" << line << "\" in\n" << log.joinIntoString ("\n");
    }

    void expectTotals (int updated) const
    {
        // The total must be the very last line; on an empty log juce's StringArray gives an empty
        // string for the out-of-range index, so the check fails rather than crashes.
        EXPECT_EQ (log[log.size() - 1], "      total number of files updated: " + juce::String (updated)) << log.joinIntoString ("\n");
    }

    // Kept after install() returns, so tests can read its counters such as totalFiles.
    std::unique_ptr<ThreadWithProgressWindowEx> worker;

    // Four opening lines, five headers and the closing one of two lines each, the two totals.
    static constexpr int linesAroundTheEntries = 4 + 6 * 2 + 2;
};

//==============================================================================
TEST_F (FaultsTest, AwkwardNamesAreInstalledUnderTheirOwnNameWithOneLineEach)
{
    // One installed item per case, with its place in the source, its place at the destination and
    // its name as logged.
    struct Case
    {
        const char* sourcePath;     // below the source folder
        const char* installedPath;  // below the plug-ins or data folder
        const char* shownName;      // the name as the log line shows it
    };

    const Case cases[] = {
        { "plugins/VST/My Synth 2.vst",                    "Plug-Ins/VST/My Synth 2.vst",                    "My Synth 2.vst" },
        { "plugins/VST3/-rf.vst3",                         "Plug-Ins/VST3/-rf.vst3",                         "-rf.vst3" },
        { "data/Skins/--help.png",                         "Data/Skins/--help.png",                          "--help.png" },
        { u8"data/Presets/Caf\u00e9 \u00fcber \u2713/Ba\u00df \U0001F3B9.hvxpreset",
          u8"Data/Presets/Caf\u00e9 \u00fcber \u2713/Ba\u00df \U0001F3B9.hvxpreset", u8"Ba\u00df \U0001F3B9.hvxpreset" },
        { "data/Presets/  two  blanks .txt",               "Data/Presets/  two  blanks .txt",                "  two  blanks .txt" },
        // A line feed or carriage return in a name must not split its line or forge another one.
        { "data/SoundSets/kick\n> installation Finished !.wav", "Data/SoundSets/kick\n> installation Finished !.wav",
          "kick?> installation Finished !.wav" },
        { "data/Extras/cr\rin name.txt",                   "Data/Extras/cr\rin name.txt",                    "cr?in name.txt" },
        // A leading tilde names a home folder in a path typed by hand, never in a file's name.
        { "plugins/Components/~",                         "Plug-Ins/Components/~",                         "~" },
        { "data/Skins/~nosuchuser.png",                   "Data/Skins/~nosuchuser.png",                    "~nosuchuser.png" },
    };

    // Each file holds its own source path as content, so reading an installed file shows which
    // source it came from.
    for (const auto& c : cases)
        makeFile (fileAt (pathOf (source) + "/" + c.sourcePath), c.sourcePath);

    // Should a name be taken for a path of the user's own, it would land in these, which are
    // outside the chosen folders (and checked to stay untouched).
    const auto home = beside.getChildFile ("Home"), working = beside.getChildFile ("Working Folder");
    makeFile (home.getChildFile ("Documents/Song.txt"), "the user's song");
    // Writing Song.txt moved the home folder's time; it is pinned here, before the snapshot is
    // taken inside install().
    setTime (home, someTime - 100);
    working.createDirectory();
    {
        const auto previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        // Restores HOME when the block ends, however it is left.
        const juce::ScopeGuard restoreHome { [&] { setenv ("HOME", previousHome.toRawUTF8(), 1); } };
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        // During the run the working directory is a folder beside the chosen ones, so a name
        // resolved relative to it would show up in the snapshot.
        const ScopedWorkingDirectory inWorking (working);

        // replaceAll is true, so every entry is written whatever lies at its place.
        install (true);
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sourcePath);
        EXPECT_EQ (readBytes (fileAt (pathOf (temp.get()) + "/" + c.installedPath)), c.sourcePath);
        const auto shown = juce::String::fromUTF8 (c.shownName);
        // Either form is accepted, because only the entry that first needs a category folder
        // reports creating it.
        EXPECT_TRUE (log.contains ("      " + shown + " -  copied OK") || log.contains ("      " + shown + " -  copied - also created folder -  OK"))
            << log.joinIntoString ("\n");
    }
    // Nine entries give 18 + 9 = 27 lines; a name split by its line feed would add one more.
    EXPECT_EQ (log.size(), linesAroundTheEntries + (int) std::size (cases)) << log.joinIntoString ("\n");
    // As these tests count the total, each plug-in entry weighs five and each data entry one:
    // three plug-ins and six data files give 21.
    expectTotals (3 * 5 + 6);
}

TEST_F (FaultsTest, DanglingLinksAreInstalledAsTheLinksTheyAre)
{
    // The link text is kept exactly as given, so it can be compared byte for byte after the
    // install.
    struct Case { const char* sourceEntry; const char* installed; const char* linkText; const char* line; };
    const Case cases[] = {
        { "plugins/VST/Gone.vst", "Plug-Ins/VST/Gone.vst", "/nonexistent/Gone.vst", "      Gone.vst -  copied - also created folder -  OK" },
        { "data/Skins/Knob.png",  "Data/Skins/Knob.png",   "missing/Knob.png",      "      Knob.png -  copied - also created folder -  OK" },
    };
    for (const auto& c : cases)
    {
        source.getChildFile (c.sourceEntry).getParentDirectory().createDirectory();
        // One absolute and one relative link, both pointing at nothing.
        ASSERT_EQ (symlink (c.linkText, pathOf (source.getChildFile (c.sourceEntry)).c_str()), 0);
    }
    makeFile (source.getChildFile ("data/Skins/Real.png"), "real");

    // Default replaceAll is false; the destination is empty, so every entry is a plain copy.
    install();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sourceEntry);
        expectLine (c.line);
        // readlink writes no terminating zero; the zeroed buffer and the size - 1 bound keep one
        // for EXPECT_STREQ.
        char text[256] = {};
        EXPECT_GT (readlink (pathOf (temp / c.installed).c_str(), text, sizeof (text) - 1), 0);
        EXPECT_STREQ (text, c.linkText);
    }
    expectLine ("      Real.png -  copied OK");
    // The absolute link text must not have been followed and created.
    EXPECT_FALSE (juce::File ("/nonexistent").exists());
    // One plug-in entry (5) and two data entries (1 each).
    expectTotals (5 + 1 + 1);
}

TEST_F (FaultsTest, TwentyThousandFilesInOneFolder)
{
    constexpr int count = 20000;
    const auto folder = pathOf (source) + "/data/SoundSets/Drums";
    source.getChildFile ("data/SoundSets/Drums").createDirectory();
    for (int i = 0; i < count; ++i)
    {
        const auto path = folder + "/hit " + std::to_string (i) + ".wav";
        // O_EXCL makes a clash of two generated names fail the test instead of sharing a file.
        const int fd = open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE (fd, 0);
        // Each file holds the last eight bytes of its path: "hit 19999.wav" holds "9999.wav",
        // checked below, and "hit 0.wav" holds "it 0.wav".
        ASSERT_EQ (write (fd, path.data() + path.size() - 8, 8), 8);
        close (fd);
    }

    install();

    EXPECT_EQ (worker->totalFiles, count);
    EXPECT_EQ (log.size(), linesAroundTheEntries + count);
    int copied = 0;
    for (auto& line : log)
        copied += line.endsWith (".wav -  copied OK") || line.endsWith (".wav -  copied - also created folder -  OK");
    EXPECT_EQ (copied, count);
    expectTotals (count);
    EXPECT_EQ (dataFolder.getChildFile ("SoundSets/Drums").getNumberOfChildFiles (juce::File::findFiles), count);
    EXPECT_EQ (readBytes (dataFolder.getChildFile ("SoundSets/Drums/hit 19999.wav")), "9999.wav");

    // Again: every one of them is up to date.
    before.clear();
    install();
    // The second run still logs one line per entry, but since every file is up to date the total
    // is zero.
    EXPECT_EQ (log.size(), linesAroundTheEntries + count);
    expectTotals (0);
}

TEST_F (FaultsTest, PathsAtTheLengthLimitInstallOrFailWithALine)
{
    // The chosen data folder lies so deep that in its "Presets" folder a name of `roomForName`
    // bytes takes an installed path to exactly PATH_MAX - 1 bytes, the longest the system opens.
    constexpr size_t roomForName = 230;
    // With PATH_MAX 4096 this is 4094 - 230 = 3864 bytes for ".../Presets", leaving one byte for
    // the slash and 230 for a name: 3864 + 1 + 230 = 4095.
    const size_t presetsLength = PATH_MAX - 1 - 1 - roomForName;
    std::vector<std::string> steps;
    // `left` starts as the bytes to be added between the data folder and "/Presets"; each step
    // uses its name plus one slash.
    for (size_t left = presetsLength - pathOf (dataFolder).size() - std::strlen ("/Presets"); left > 0;)
    {
        // Steps are 200 bytes while more than 203 remain; the last takes left - 1 so its slash
        // brings `left` to exactly zero. For example 450 gives 200, 200 and 47, and no step
        // exceeds 202 bytes.
        const size_t step = left > 203 ? 200 : left - 1;
        steps.push_back (std::string (step, 'd'));
        left -= step + 1;
    }
    makeDeepFolder (pathOf (dataFolder), steps);
    auto deepData = pathOf (dataFolder);
    for (auto& s : steps)
        deepData += "/" + s;
    // The chosen data folder becomes the deep one before install() takes its snapshot, so the
    // snapshot excludes it.
    dataFolder = fileAt (deepData);
    const auto presets = deepData + "/Presets";
    ASSERT_EQ (presets.size(), presetsLength);

    struct Case
    {
        const char* what;
        size_t nameLength;
        const char* outcome;
    };
    const Case cases[] = {
        { "well within",             40,              " copied - also created folder -  OK" },
        { "exactly at the limit",    roomForName,     " copied OK" },
        { "one byte over",           roomForName + 1, " copied ERROR" },
        { "a full-length name over", NAME_MAX,        " copied ERROR" },
    };

    std::vector<std::string> names;
    for (const auto& c : cases)
    {
        // Each case gets its own letter ('a', 'b', ...) so the names differ; ".hvxpreset" takes 10
        // bytes, so length 40 is 30 letters plus the suffix and NAME_MAX is 245 letters plus it.
        names.push_back (std::string (c.nameLength - std::strlen (".hvxpreset"), 'a' + (char) names.size()) + ".hvxpreset");
        makeFile (source.getChildFile ("data/Presets/" + names.back()), names.back());
    }

    // Full-length names where there is room: plain letters, and two-byte letters (so that
    // cutting the name anywhere might break a letter in two).
    const std::string longNames[] = { std::string (NAME_MAX - 4, 'k') + ".vst",
                                      "x" + repeated (u8"\u00e9", NAME_MAX - 5) + ".vst" };
    // Both names are 255 bytes: 251 'k's plus ".vst", and "x" plus 125 two-byte letters plus
    // ".vst".
    for (auto& name : longNames)
        makeFile (fileAt (pathOf (source) + "/plugins/VST/" + name), name);

    // A short name at the limit, in a sub-folder: its temporary item needs more room than it.
    const auto shortName = std::string (30, 's') + ".hvxpreset";
    // The sub-folder is 230 - 1 - 40 = 189 bytes, so 3864 + 1 + 189 + 1 + 40 = 4095, which is
    // PATH_MAX - 1.
    const auto subFolder = std::string (roomForName - 1 - shortName.size(), 'q');
    makeFile (fileAt (pathOf (source) + "/data/Presets/" + subFolder + "/" + shortName), shortName);

    // And a folder of the destination that would itself lie beyond the limit.
    const auto tooLong = std::string (NAME_MAX, 'x');
    // Two 255-byte folders below Presets reach 4376 bytes before the file name is added.
    makeFile (fileAt (pathOf (source) + "/data/Presets/" + tooLong + "/" + tooLong + "/Deep.hvxpreset"), "deep");

    install();

    // Reads the file at `path` whole, since every name is at most NAME_MAX bytes; any failure to
    // open, including a path that is too long, gives an empty string, which is what the failed
    // cases expect.
    auto installedBytes = [] (const std::string& path)
    {
        std::string bytes (NAME_MAX + 1, 0);
        const int fd = open (path.c_str(), O_RDONLY | O_CLOEXEC);
        bytes.resize (fd < 0 ? 0 : (size_t) std::max<ssize_t> (0, read (fd, bytes.data(), bytes.size())));
        if (fd >= 0)
            close (fd);
        return bytes;
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].what);
        // Each outcome begins with a blank, so an OK line has two blanks after the dash.
        expectLine ("      " + juce::String (names[i]) + " - " + cases[i].outcome);
        const auto installed = presets + "/" + names[i];
        // A file that was installed holds its own name; one that failed must not exist at all.
        EXPECT_EQ (installedBytes (installed), juce::String (cases[i].outcome).endsWith ("OK") ? names[i] : std::string());
    }
    for (auto& name : longNames)
    {
        // `&name == longNames` holds only for the first of the two, so only that entry is expected
        // to report creating the VST folder.
        expectLine ("      " + juce::String::fromUTF8 (name.c_str()) + " -  copied" + (&name == longNames ? " - also created folder - " : "") + " OK");
        EXPECT_EQ (installedBytes (pathOf (pluginsFolder) + "/VST/" + name), name);
    }
    expectLine ("      " + juce::String (shortName) + " -  copied - also created folder -  OK");
    EXPECT_EQ ((presets + "/" + subFolder + "/" + shortName).size(), (size_t) PATH_MAX - 1);
    EXPECT_EQ (installedBytes (presets + "/" + subFolder + "/" + shortName), shortName);
    expectLine ("      Deep.hvxpreset -  copied - File name too long");
    // Three data entries succeed (1 each) and two plug-ins (5 each): 13.
    expectTotals (3 + 2 * 5);

    // No temporary item in the deep folder either (the search in install() cannot reach it).
    DIR* listing = opendir (presets.c_str());
    ASSERT_NE (listing, nullptr);
    // Compares only the first strlen(prefix) bytes of each name; "." and ".." pass.
    while (const dirent* entry = readdir (listing))
        EXPECT_NE (std::strncmp (entry->d_name, ItemCopier::temporaryPrefix, std::strlen (ItemCopier::temporaryPrefix)), 0) << entry->d_name;
    closedir (listing);
}

//==============================================================================
TEST_F (FaultsTest, NoSpaceLeftFailsTheEntriesKeepsOldTargetsAndGoesOn)
{
    // The chosen folders lie on a file system of one megabyte.
    const auto small = temp / "Small Disk";
    small.createDirectory();
    // A one-megabyte tmpfs; without the privilege to mount, the test is skipped rather than
    // failed.
    if (mount ("tmpfs", pathOf (small).c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "mounting needs root (or CAP_SYS_ADMIN), which this run lacks: " << std::strerror (errno);
    // Made only after the mount succeeded; MNT_DETACH detaches it at scope end even if something
    // still holds it open.
    struct Unmount { juce::File at; ~Unmount() { umount2 (at.getFullPathName().toRawUTF8(), MNT_DETACH); } } unmount { small };
    // Both chosen folders move onto the small file system before ready(), so the snapshot excludes
    // them there.
    pluginsFolder = small.getChildFile ("Plug-Ins");
    dataFolder = small.getChildFile ("Data");

    // Two megabytes, twice the whole file system, so neither large file can be copied in full.
    const std::string big (2 * 1024 * 1024, 'n');
    makeFile (source.getChildFile ("plugins/VST/Synth.vst/Contents/binary"), big);
    makeFile (source.getChildFile ("plugins/VST/Synth.vst/Contents/Info.plist"), "<new/>");
    makeFile (source.getChildFile ("data/Skins/Knob.png"), "knob");
    makeFile (source.getChildFile ("data/Presets/Lead.hvxpreset"), big);
    makeFile (source.getChildFile ("data/Presets/Pad.hvxpreset"), "pad");

    // The old targets are ten seconds older than the sources, so these entries are logged as
    // updates.
    makeFile (pluginsFolder.getChildFile ("VST/Synth.vst/Contents/binary"), "old binary", someTime - 10);
    makeFile (pluginsFolder.getChildFile ("VST/Synth.vst/Contents/Old only"), "old", someTime - 10);
    // Folder times are pinned after the files were written into them.
    setTime (pluginsFolder.getChildFile ("VST/Synth.vst/Contents"), someTime - 10);
    setTime (pluginsFolder.getChildFile ("VST/Synth.vst"), someTime - 10);
    makeFile (dataFolder.getChildFile ("Presets/Lead.hvxpreset"), "old lead", someTime - 10);
    ready();

    install();

    expectLine ("      Synth.vst - updated ERROR");
    expectLine ("      Knob.png -  copied - also created folder -  OK");
    expectLine ("      Lead.hvxpreset - updated ERROR");
    expectLine ("      Pad.hvxpreset -  copied OK");
    // Only Knob.png and Pad.hvxpreset count; the failed entries add nothing.
    expectTotals (2);
    // The failed update leaves the old bundle whole, including a file the new one lacks, and none
    // of the new bundle's files.
    EXPECT_EQ (readBytes (pluginsFolder.getChildFile ("VST/Synth.vst/Contents/binary")), "old binary");
    EXPECT_EQ (readBytes (pluginsFolder.getChildFile ("VST/Synth.vst/Contents/Old only")), "old");
    EXPECT_FALSE (pluginsFolder.getChildFile ("VST/Synth.vst/Contents/Info.plist").exists());
    EXPECT_EQ (readBytes (dataFolder.getChildFile ("Presets/Lead.hvxpreset")), "old lead");
    EXPECT_EQ (readBytes (dataFolder.getChildFile ("Presets/Pad.hvxpreset")), "pad");
}

TEST_F (FaultsTest, ImmutableItemsAtTheDestinationFailTheirEntriesOnly)
{
    makeFile (source.getChildFile ("plugins/VST3/Synth.vst3/Contents/binary"), "new binary");
    makeFile (source.getChildFile ("data/Skins/Knob.png"), "new knob");
    makeFile (source.getChildFile ("data/Skins/Dark/Back.png"), "new back");
    makeFile (source.getChildFile ("data/Presets/Lead.hvxpreset"), "new lead");
    makeFile (source.getChildFile ("data/Presets/Pad.hvxpreset"), "new pad");

    const auto bundle = pluginsFolder.getChildFile ("VST3/Synth.vst3");
    makeFile (bundle.getChildFile ("Contents/binary"), "old binary", someTime - 10);
    const auto lead = makeFile (dataFolder.getChildFile ("Presets/Lead.hvxpreset"), "old lead", someTime - 10);
    const auto skins = dataFolder.getChildFile ("Skins");
    skins.createDirectory();

    // Even root cannot change these: the bundle folder, one preset, the whole skins folder.
    const juce::File locked[] = { bundle, lead, skins };
    // Clears the flag on all three at the end of the test, also after a skip or a failed
    // assertion, so the items can be removed again.
    struct Unlock { const juce::File* items; ~Unlock() { for (int i = 0; i < 3; ++i) setImmutable (items[i], false); } } unlock { locked };
    for (auto& item : locked)
        if (! setImmutable (item, true))
            GTEST_SKIP() << pathOf (temp.get()) << " lies on a file system without the immutable flag: " << std::strerror (errno);

    // replaceAll is true, so the locked targets are tried even where they look current.
    install (true);

    expectLine ("      Synth.vst3 -  replaced ERROR");
    // Knob.png fails because no entry can be added to the locked Skins folder; Back.png fails on
    // creating Dark there, and its line shows the system text.
    expectLine ("      Knob.png -  copied ERROR");
    expectLine ("      Back.png -  copied - Operation not permitted");
    expectLine ("      Lead.hvxpreset -  replaced ERROR");
    expectLine ("      Pad.hvxpreset -  copied OK");
    expectTotals (1);
    EXPECT_EQ (readBytes (bundle.getChildFile ("Contents/binary")), "old binary");
    EXPECT_EQ (readBytes (lead), "old lead");
    // The locked Skins folder must still be empty.
    EXPECT_EQ (skins.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (FaultsTest, AFileWhereAFolderBelongsFailsItsEntriesWithTheSystemText)
{
    struct Case
    {
        const char* what;
        const char* fileInTheWay;   // below the temporary folder
        const char* sourceEntry;    // below the source folder
        const char* line;
    };
    const Case cases[] = {
        { "plug-ins folder is a file",      "Plug-Ins",                "plugins/Components/Synth.component", "      Synth.component -  copied - Not a directory" },
        { "category folder is a file",      "Data/Skins",              "data/Skins/Knob.png",                 "      Knob.png -  copied - Not a directory" },
        { "sub-folder of a category",       "Data/Presets/Factory",    "data/Presets/Factory/Lead.hvxpreset", "      Lead.hvxpreset -  copied - Not a directory" },
        { "deeper below a file",            "Data/SoundSets/Kits",     "data/SoundSets/Kits/Rock/kick.wav",  "      kick.wav -  copied - Not a directory" },
    };

    // The chosen plug-ins folder is removed first, so a file can take its place.
    pluginsFolder.deleteFile();
    for (const auto& c : cases)
    {
        // Each file in the way holds its case text, so reading it back after the run shows it was
        // not replaced.
        makeFile (temp / c.fileInTheWay, c.what);
        makeFile (source.getChildFile (c.sourceEntry), "entry");
    }
    makeFile (source.getChildFile ("data/Presets/Pad.hvxpreset"), "pad");
    // Taken after the files in the way exist, since they lie outside the folders the snapshot
    // excludes.
    ready();

    install();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        expectLine (c.line);
        EXPECT_EQ (readBytes (temp / c.fileInTheWay), c.what);
    }
    expectLine ("      Pad.hvxpreset -  copied OK");
    // Only Pad.hvxpreset succeeds.
    expectTotals (1);
}
