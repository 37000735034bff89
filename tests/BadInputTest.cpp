// Bad inputs to the property-list store and to the install source folder's control files:
// what the user sees for each, and that nothing outside the chosen folders is touched.

#include "TestSupport.h"

#include "app/ApplicationBundle.h"
#include "settings/plistManager.h"
#include "stages/MainContentComponent.h"

#include <map>

namespace
{
    // Builds long inputs such as 100,000 nested tags or 1,000 entity references; reserving first
    // keeps the string from regrowing on each copy.
    std::string repeated (const std::string& text, size_t times)
    {
        std::string result;
        result.reserve (text.size() * times);
        for (size_t i = 0; i < times; ++i)
            result += text;
        return result;
    }

    // Wraps dictionary entries in the XML declaration, a document-type line and the plist and dict
    // elements; an empty docType leaves a blank line there, so platformList ("", "") is a complete
    // empty list.
    std::string platformList (const std::string& docType, const std::string& entries)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + docType + "\n<plist version=\"1.0\">\n<dict>\n"
             + entries + "</dict>\n</plist>\n";
    }

    /** Every file and folder below `folder`, with each small file's bytes (a large one's size
        and time), so that any change shows. */
    std::map<juce::String, std::string> snapshot (const juce::File& folder)
    {
        // Files over 1 MB are described by size and time rather than read, so a snapshot never
        // loads the 100 MB lists.
        constexpr juce::int64 largeFile = 1 << 20;
        std::map<juce::String, std::string> seen;
        // Walks the whole tree, folders included, without following links, so a link cannot pull
        // outside files into the comparison.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
        {
            const auto& file = entry.getFile();
            // Keys are relative to `folder`, so two snapshots of one tree taken at different times
            // compare directly.
            auto& what = seen[file.getRelativePathFrom (folder)];
            if (file.isDirectory())
                what = "<folder>";
            else if (file.getSize() > largeFile)
                what = "<" + std::to_string (file.getSize()) + " bytes of "
                     + std::to_string (file.getLastModificationTime().toMilliseconds()) + ">";
            else
                what = readBytes (file);
        }
        return seen;
    }

    /** The snapshot without the entries at or below the given relative paths. */
    std::map<juce::String, std::string> without (std::map<juce::String, std::string> seen, const juce::StringArray& skipped)
    {
        for (auto it = seen.begin(); it != seen.end();)
        {
            bool skip = false;
            for (auto& path : skipped)
                skip = skip || it->first == path || it->first.startsWith (path + "/");
            // erase returns the iterator after the removed entry, so the loop neither skips nor
            // repeats one.
            it = skip ? seen.erase (it) : std::next (it);
        }
        return seen;
    }
}

//==============================================================================
// The store on its own.

namespace
{
    // Every case writes "settings.plist" in a temporary folder; `beside` starts empty and is
    // filled only by a case that puts files next to the list, and TearDown compares against it.
    class BadListTest : public ::testing::Test
    {
    protected:
        /** One list at a time: read it, record a choice as the installer does, write it back. */
        struct Outcome
        {
            bool couldNotRead;
            juce::String shownA;      // what the field fed by key "A" would show
            std::string onDisk;       // the list's bytes after the write
        };

        // The verdict and key "A" are taken right after reading, before the write adds "Recorded",
        // so a readable list gains that key on disk while an unreadable one is expected back byte
        // for byte.
        Outcome readAndRecord (const std::string& bytes)
        {
            writeBytes (list, bytes);
            plistManager store;
            store.readFile (list.getFullPathName());
            Outcome outcome { store.couldNotRead(), store.getKey ("A"), {} };
            store.setKey ("Recorded", "yes");
            store.writeFile (list.getFullPathName());
            outcome.onDisk = readBytes (list);
            return outcome;
        }

        void TearDown() override
        {
            // Nothing but the list itself (and what a case put beside it) is there afterwards.
            auto after = snapshot (temp.get());
            // The list itself is left out of the comparison, since every case rewrites it.
            after.erase ("settings.plist");
            EXPECT_EQ (after, beside);
        }

        TempFolder temp;
        juce::File list = temp / "settings.plist";
        std::map<juce::String, std::string> beside;
    };
}

// Each case must be refused whole: couldNotRead set, the field empty, and the write leaving the
// file's bytes exactly as they were.
TEST_F (BadListTest, ListsThatCannotBeReadAreShownEmptyAndLeftAlone)
{
    const struct
    {
        const char* what;
        // Built as std::string, with an explicit length where needed, so zero bytes inside a
        // literal are kept.
        std::string bytes;
    } cases[] = {
        { "binary list", std::string ("bplist00\xd1\x01\x02QAQ1\x08\x0b\x0d\x00\x00\x00\x00\x00\x00\x01\x01", 24) },
        { "invalid UTF-8", platformList ("", "<key>A</key><string>caf\xe9 \xc3\x28</string>\n") },
        { "UTF-8 cut inside a character", platformList ("", "<key>A</key><string>\xe6\x97</string>\n") },
        { "mismatched end tag", platformList ("", "<key>A</key><string>one</key>\n") },
        { "name JUCE cannot hold", platformList ("", "<key>A</key><string>one</string><2integer>5</2integer>\n") },
        { "second document element", "<dict><key>A</key><string>one</string></dict><dict/>" },
        // JUCE's parser would loop for ever on the text after the instruction.
        { "text after a processing instruction", platformList ("", "<key>A</key><string><?mark?>one</string>\n") },
        { "text after a comment and an instruction", platformList ("", "<key>A</key><string><!--x--><?mark?>one</string>\n") },
        { "deeply nested (100,000 levels)",
          platformList ("", "<key>A</key><string>one</string><key>Deep</key>" + repeated ("<array>", 100000)
                                + repeated ("</array>", 100000) + "\n") },
    };

    for (const auto& c : cases)
    {
        // SCOPED_TRACE puts the case name on every failure in this pass.
        SCOPED_TRACE (c.what);
        const auto outcome = readAndRecord (c.bytes);
        EXPECT_TRUE (outcome.couldNotRead);
        EXPECT_EQ (outcome.shownA, "");
        EXPECT_EQ (outcome.onDisk, c.bytes);
    }
}

// Each case must be read, must survive the write with "Recorded" added, and a second store must
// read the rewritten file to the same values.
TEST_F (BadListTest, OddButSoundListsAreReadAndWrittenBack)
{
    // Wraps one string in `levels` arrays; 200 levels are read here, while the first test refuses
    // 100,000.
    const auto nested = [] (int levels)
    {
        return repeated ("<array>", (size_t) levels) + "<string>deep</string>" + repeated ("</array>", (size_t) levels);
    };

    const struct
    {
        const char* what;
        std::string bytes;
        const char* shownA;
        // An empty `written` means only the round trip is checked, not the exact bytes.
        std::string written;
    } cases[] = {
        { "empty file", "", "", plistOfStrings ({ { "Recorded", "yes" } }) },
        { "byte-order mark alone", "\xef\xbb\xbf", "", plistOfStrings ({ { "Recorded", "yes" } }) },
        { "UTF-16 byte-order mark and white space", std::string ("\xff\xfe \0\n\0", 6), "", plistOfStrings ({ { "Recorded", "yes" } }) },
        { "internal entities",
          platformList ("<!DOCTYPE plist [\n  <!ENTITY folder \"/Library/Audio/Plug-Ins\">\n]>",
                        "<key>A</key><string>&folder; &amp; &#233;</string>\n"),
          "/Library/Audio/Plug-Ins & \xc3\xa9",
          // JUCE's writer puts every character beyond ASCII as a character reference.
          plistOfStrings ({ { "A", "/Library/Audio/Plug-Ins &amp; &#233;" }, { "Recorded", "yes" } }) },
        { "UTF-8 byte-order mark and CR line ends",
          "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<plist version=\"1.0\">\r<dict>\r"
          "<key>A</key>\r<string>\xe6\x97\xa5\xe6\x9c\xac</string>\r</dict>\r</plist>\r",
          "\xe6\x97\xa5\xe6\x9c\xac",
          plistOfStrings ({ { "A", "&#26085;&#26412;" }, { "Recorded", "yes" } }) },
        { "nested 200 levels", platformList ("", "<key>A</key>" + nested (200) + "\n"), "deep", {} },
        { "comments and instructions between entries",
          platformList ("", "<!-- folders --><key>A</key><?mark?>\n<!-- value --><string>one<!-- inside --></string><?mark?>\n"),
          "one", plistOfStrings ({ { "A", "one" }, { "Recorded", "yes" } }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto outcome = readAndRecord (c.bytes);
        EXPECT_FALSE (outcome.couldNotRead);
        // shownA is given as UTF-8 bytes, so it is turned into a juce::String before comparing.
        EXPECT_EQ (outcome.shownA, juce::String::fromUTF8 (c.shownA));
        if (! c.written.empty())
        {
            EXPECT_EQ (outcome.onDisk, c.written);
        }

        // A fresh store shows that what writeFile produced is itself a readable list holding both
        // keys.
        plistManager again;
        again.readFile (list.getFullPathName());
        EXPECT_FALSE (again.couldNotRead());
        EXPECT_EQ (again.getKey ("A"), juce::String::fromUTF8 (c.shownA));
        EXPECT_EQ (again.getKey ("Recorded"), "yes");
    }
}

// Lists that declare entities to be fetched from another file, or that expand without bound, must
// be refused whole and leave nothing of those files in the store.
TEST_F (BadListTest, EntitiesNeverBringInAnotherFileOrBlowUp)
{
    // A file beside the list that an external entity or document type could name; and the
    // machine's host name, which must not end up in a settings list either.
    const std::string secret = "outside-secret-7c1f";
    writeBytes (temp / "outside.dtd", "<!ENTITY leak \"" + secret + "\">\n");
    writeBytes (temp / "outside.txt", secret + "\n");
    // Taken after the two files are written, so TearDown expects them unchanged and nothing else
    // added.
    beside = snapshot (temp.get());
    // Read so that its text can be looked for in the output; when the file is empty or missing
    // that check is skipped.
    const auto hostName = juce::File ("/etc/hostname").loadFileAsString().trim();

    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        { "external entity (/etc/hostname)",
          platformList ("<!DOCTYPE plist [\n  <!ENTITY host SYSTEM \"/etc/hostname\">\n]>", "<key>A</key><string>&host;</string>\n") },
        { "external entity beside the list",
          platformList ("<!DOCTYPE plist [\n  <!ENTITY leak SYSTEM \"outside.txt\">\n]>", "<key>A</key><string>&leak;</string>\n") },
        { "external parameter entity",
          platformList ("<!DOCTYPE plist [\n  <!ENTITY % file SYSTEM \"/etc/hostname\">\n  <!ENTITY host %file; >\n]>",
                        "<key>A</key><string>&host;</string>\n") },
        { "external document type", platformList ("<!DOCTYPE plist SYSTEM \"outside.dtd\">", "<key>A</key><string>&leak;</string>\n") },
        { "entity that holds markup",
          platformList ("<!DOCTYPE plist [\n  <!ENTITY m \"<string>x</string>\">\n]>", "<key>A</key>&m;\n") },
        { "entity that refers to itself",
          platformList ("<!DOCTYPE plist [\n  <!ENTITY a \"&b;\">\n  <!ENTITY b \"&a;\">\n]>", "<key>A</key><string>&a;</string>\n") },
        { "entities nested (a billion copies)",
          platformList ("<!DOCTYPE plist [\n  <!ENTITY l0 \"lol\">\n  <!ENTITY l1 \"&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;\">\n"
                        "  <!ENTITY l2 \"&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;\">\n]>",
                        "<key>A</key><string>&l2;</string>\n") },
        { "one long entity referred to many times",
          platformList ("<!DOCTYPE plist [\n  <!ENTITY big \"" + std::string (1 << 16, 'x') + "\">\n]>",
                        "<key>A</key><string>" + repeated ("&big;", 1000) + "</string>\n") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto outcome = readAndRecord (c.bytes);
        // The same verdict as for any unreadable list: refused, shown empty, left as written.
        EXPECT_TRUE (outcome.couldNotRead);
        EXPECT_EQ (outcome.shownA, "");
        EXPECT_EQ (outcome.onDisk, c.bytes);

        // Written elsewhere, the store holds nothing of the other files.
        plistManager store;
        store.readFile (list.getFullPathName());
        const auto copy = temp / "copy.plist";
        store.writeFile (copy.getFullPathName());
        const auto written = readBytes (copy);
        // Removed at once so that TearDown's snapshot sees only what `beside` recorded.
        copy.deleteFile();
        // An unread store writes only the declarations and an empty dictionary.
        EXPECT_EQ (written, plistDeclarations + "<dict/>\r\n");
        EXPECT_EQ (written.find (secret), std::string::npos);
        if (hostName.isNotEmpty())
        {
            EXPECT_EQ (written.find (hostName.toStdString()), std::string::npos);
        }
    }
}

// A readable 100 MB list must be read, keep its large value whole through a write, and still hold
// "A".
TEST_F (BadListTest, HundredMegabyteListIsReadAndKeptWhole)
{
    // Written in pieces, so that the test itself never holds the whole file.
    constexpr int pieces = 100;
    const std::string piece (1 << 20, 'z');
    {
        juce::FileOutputStream out (list);
        ASSERT_TRUE (out.openedOk());
        const auto empty = platformList ("", "");
        // The empty list cut just before "</dict>", so the entries written next land inside the
        // dictionary.
        out << juce::String (empty.substr (0, empty.find ("</dict>")));
        out << "<key>A</key><string>one</string>\n<key>Big</key><string>";
        for (int i = 0; i < pieces; ++i)
            out.write (piece.data(), piece.size());
        out << "</string>\n</dict>\n</plist>\n";
        // The stream is closed at the end of this block, before the store opens the file.
        ASSERT_FALSE (out.getStatus().failed());
    }
    // 100 << 20 is 104,857,600 bytes of value alone, so the file must be larger.
    ASSERT_GT (list.getSize(), (juce::int64) pieces << 20);

    {
        // A block of its own, so the first store is gone before the file is read again.
        plistManager store;
        store.readFile (list.getFullPathName());
        EXPECT_FALSE (store.couldNotRead());
        EXPECT_EQ (store.getKey ("A"), "one");
        store.setKey ("Recorded", "yes");
        store.writeFile (list.getFullPathName());
    }

    plistManager again;
    again.readFile (list.getFullPathName());
    EXPECT_EQ (again.getKey ("A"), "one");
    EXPECT_EQ (again.getKey ("Recorded"), "yes");
    // The value is still 104,857,600 characters long: nothing was cut.
    EXPECT_EQ (again.getKey ("Big").length(), pieces << 20);
}

// 100 MB that is no list at all must be refused, and the write afterwards must not touch the file.
TEST_F (BadListTest, HundredMegabytesOfNoListAreLeftAlone)
{
    constexpr int pieces = 100;
    std::string piece (1 << 20, '\0');
    // Every byte is computed from its index, so the piece is the same from run to run.
    for (size_t i = 0; i < piece.size(); ++i)
        piece[i] = (char) (i * 2654435761u >> 24);
    {
        juce::FileOutputStream out (list);
        ASSERT_TRUE (out.openedOk());
        for (int i = 0; i < pieces; ++i)
            out.write (piece.data(), piece.size());
    }
    const auto size = list.getSize();
    const auto modified = list.getLastModificationTime();

    plistManager store;
    store.readFile (list.getFullPathName());
    EXPECT_TRUE (store.couldNotRead());
    EXPECT_EQ (store.getKey ("A"), "");
    store.setKey ("A", "a");
    store.writeFile (list.getFullPathName());

    EXPECT_EQ (list.getSize(), size);
    // An unchanged modification time shows the file was not rewritten at all, not merely rewritten
    // with the same bytes.
    EXPECT_EQ (list.getLastModificationTime(), modified);
    juce::MemoryBlock start;
    ASSERT_TRUE (list.loadFileAsData (start));
    // Only the first megabyte is compared byte for byte; size and time stand for the rest.
    EXPECT_EQ (std::string (static_cast<const char*> (start.getData()), piece.size()), piece);
}

//==============================================================================
// The control files, through the stage controller as a user meets them.

namespace
{
    /** A pretend installer under "Disk", the product's lists under "Prefs", destinations under
        "Dest", and a working folder "Work" of its own. */
    class BadControlFileTest : public ::testing::Test
    {
    protected:
        // With the executable set inside "Disk", the source folder is "Disk/_InstallFiles"; the
        // empty "Version.txt" lets Next Step pass, and "plugins/VST/Legacy.vst" gives the source
        // one file.
        void SetUp() override
        {
            ApplicationBundle::setExecutableForTesting (temp / "Disk/Orvalo Installer.app/Contents/MacOS/Orvalo Installer");
            source = temp / "Disk/_InstallFiles";
            writeBytes (source.getChildFile ("Version.txt"), "");
            writeBytes (source.getChildFile ("plugins/VST/Legacy.vst"), "single file");
            (temp / "Prefs").createDirectory();
            // "Work" becomes the working folder in each case, so a file written through a relative
            // path would land there.
            work.createDirectory();
        }

        // Resets the executable so other tests see the real one.
        void TearDown() override { ApplicationBundle::setExecutableForTesting ({}); }

        void putPaths (const std::string& bytes) const { writeBytes (source.getChildFile ("paths.txt"), bytes); }

        juce::String path (const char* relative) const { return (temp / relative).getFullPathName(); }

        // Same order as the cases' expected fields: plugins, data, then the two optional folders.
        static juce::StringArray fields (MainContentComponent& c)
        {
            return { c.optionsPage.pluginsFolder->getText(), c.optionsPage.dataFolder->getText(),
                     c.optionsPage.sklFolder->getText(), c.optionsPage.userFolder->getText() };
        }

        // afterNextStep records any box Next Step raised, fields what the options page showed, and
        // outcome the box that ended the install.
        struct Seen
        {
            ModalSeen afterNextStep;
            juce::StringArray fields;
            ModalSeen outcome;
        };

        /** "Next Step" then "Install / Update", as a user would, answering the boxes. */
        Seen goThrough()
        {
            Seen seen;
            MainContentComponent controller;
            {
                // Scoped so that this answerer is gone before the install starts and the next one
                // takes over.
                ModalAnswerer answerer;
                controller.welcomePage.nextStep->triggerClick();
                pumpMessages (200);
                seen.afterNextStep = answerer.seen;
            }
            seen.fields = fields (controller);

            ModalAnswerer outcome (0, "Finished");
            controller.optionsPage.installButton->triggerClick();
            // Pumps messages until the outcome box has been answered, bounded at 200 rounds so a
            // stuck install fails the test instead of hanging it.
            for (int i = 0; i < 200 && outcome.answered == 0; ++i)
                pumpMessages (50);
            seen.outcome = outcome.seen;
            return seen;
        }

        TempFolder temp;
        juce::File source;
        juce::File work = temp / "Work";
    };
}

// Line endings of any kind must split "paths.txt" alike, and missing lines must give empty fields
// and unwritten lists; "one line", for example, yields only the plugins folder, an empty data
// field and neither list.
TEST_F (BadControlFileTest, PathsFileLineEndsAndMissingLines)
{
    const auto first = path ("Prefs/first.plist");
    const auto second = path ("Prefs/second.plist");
    const auto plugins = path ("Dest/Plug-Ins");
    const auto data = path ("Dest/Data");
    const auto none = "none (optional)";
    // Writes the first `count` of the four paths, each followed by `end`.
    const auto lines = [&] (const char* end, int count)
    {
        const juce::StringArray all { plugins, data, first, second };
        juce::String text;
        for (int i = 0; i < count; ++i)
            text << all[i] << end;
        return text.toStdString();
    };

    const struct
    {
        const char* what;
        std::string paths;
        bool firstWritten, secondWritten;
        juce::StringArray fields;
    } cases[] = {
        { "LF", lines ("\n", 4), true, true, { plugins, data, none, none } },
        { "CR", lines ("\r", 4), true, true, { plugins, data, none, none } },
        { "CR LF", lines ("\r\n", 4), true, true, { plugins, data, none, none } },
        { "mixed, no end on the last line", plugins.toStdString() + "\r\n" + data.toStdString() + "\r" + first.toStdString()
                                                + "\n" + second.toStdString(), true, true, { plugins, data, none, none } },
        { "three lines", lines ("\n", 3), true, false, { plugins, data, none, none } },
        { "one line", lines ("\r\n", 1), false, false, { plugins, "", none, none } },
        { "empty lines in between", "\n\n" + first.toStdString() + "\n", true, false, { "", "", none, none } },
        { "empty file", "", false, false, { "", "", none, none } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Lists and destinations left by the previous case are removed, since they would otherwise
        // prefill the fields.
        juce::File (first).deleteFile();
        juce::File (second).deleteFile();
        (temp / "Dest").deleteRecursively();
        putPaths (c.paths);
        // Taken after "paths.txt" is written, so only the install and the two lists may differ
        // afterwards.
        const auto before = snapshot (temp.get());

        ScopedWorkingDirectory inWork (work);
        const auto seen = goThrough();

        // The marker file exists, so Next Step raises no box.
        EXPECT_FALSE (seen.afterNextStep.shown);
        EXPECT_EQ (seen.fields, c.fields);
        EXPECT_EQ (seen.outcome.message, "Installation Completed");

        // The lists hold the fields as they were shown.
        EXPECT_EQ (readBytes (juce::File (first)),
                   c.firstWritten ? plistOfStrings ({ { "Install Path Skelda", none },
                                                      { "Install Path Plugins", c.fields[0].toStdString() },
                                                      { "User Path", none } })
                                  : std::string());
        // The second list holds only the data folder, and neither list exists where its line was
        // missing.
        EXPECT_EQ (readBytes (juce::File (second)),
                   c.secondWritten ? plistOfStrings ({ { "Orvalo Data Path", c.fields[1].toStdString() } }) : std::string());

        // Nothing outside the destination folder and the two lists may have changed.
        EXPECT_EQ (without (snapshot (temp.get()), { "Dest", "Prefs/first.plist", "Prefs/second.plist" }), before);
        // No relative path was written into the working folder.
        EXPECT_EQ (work.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

// Each case goes through to the end; lists named by relative or home-relative lines are neither
// read nor written, and relative folders are shown as given.
TEST_F (BadControlFileTest, RelativeAndOverlongPathsNameNoListAndNoFolder)
{
    // One slash then 1,048,576 letters: far beyond PATH_MAX, so lineOf gives empty text for all
    // four lines.
    const std::string longLine = "/" + std::string (1 << 20, 'p');
    // Lists with the relative names, in the working folder and beside the source: neither may
    // be read or written.
    writeBytes (work.getChildFile ("Prefs/first.plist"), plistOfStrings ({ { "Install Path Plugins", "/from/the/working/folder" } }));
    writeBytes (source.getChildFile ("Prefs/second.plist"), plistOfStrings ({ { "Orvalo Data Path", "/from/beside/the/source" } }));

    const struct
    {
        const char* what;
        std::string paths;
        juce::StringArray fields;
    } cases[] = {
        { "relative lists", path ("Dest/Plug-Ins").toStdString() + "\n" + path ("Dest/Data").toStdString()
                                + "\nPrefs/first.plist\nPrefs/second.plist\n",
          { path ("Dest/Plug-Ins"), path ("Dest/Data"), "none (optional)", "none (optional)" } },
        { "relative folders", "Plug-Ins\nData\n\n\n", { "Plug-Ins", "Data", "none (optional)", "none (optional)" } },
        { "home-relative lists", path ("Dest/Plug-Ins").toStdString() + "\n" + path ("Dest/Data").toStdString()
                                     + "\n~/first.plist\n~/second.plist\n",
          { path ("Dest/Plug-Ins"), path ("Dest/Data"), "none (optional)", "none (optional)" } },
        // Longer than any path can be: taken as no path, so the fields are empty and nothing
        // is installed (nor does laying out one 1 MB word stall the pages).
        { "1 MB lines", longLine + "\n" + longLine + "\n" + longLine + "\n" + longLine + "\n",
          { "", "", "none (optional)", "none (optional)" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        putPaths (c.paths);
        const auto before = snapshot (temp.get());

        ScopedWorkingDirectory inWork (work);
        const auto seen = goThrough();

        EXPECT_FALSE (seen.afterNextStep.shown);
        EXPECT_EQ (seen.fields, c.fields);
        EXPECT_EQ (seen.outcome.message, "Installation Completed");

        // Only the chosen destination may change (it is under "Dest" where one was given).
        EXPECT_EQ (without (snapshot (temp.get()), { "Dest" }), before);
        // "~" lines must not create lists in the home folder.
        EXPECT_FALSE (juce::File ("~/first.plist").exists());
        EXPECT_FALSE (juce::File ("~/second.plist").exists());
        (temp / "Dest").deleteRecursively();
    }
}

TEST_F (BadControlFileTest, BadListsThroughTheOptionsPage)
{
    const auto first = temp / "Prefs/first.plist";
    putPaths (path ("Dest/Plug-Ins").toStdString() + "\n" + path ("Dest/Data").toStdString() + "\n"
              + first.getFullPathName().toStdString() + "\n\n");

    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        { "deeply nested", platformList ("", "<key>Install Path Plugins</key><string>/x</string><key>D</key>"
                                                 + repeated ("<dict>", 100000) + repeated ("</dict>", 100000)) },
        { "external entity", platformList ("<!DOCTYPE plist [\n  <!ENTITY host SYSTEM \"/etc/hostname\">\n]>",
                                           "<key>Install Path Plugins</key><string>&host;</string>\n") },
        { "binary", std::string ("bplist00\xd1\x01\x02_\x10\x14Install Path Plugins\x00\x08\x0b", 40) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeBytes (first, c.bytes);
        const auto before = snapshot (temp.get());

        ScopedWorkingDirectory inWork (work);
        const auto seen = goThrough();

        // The fields fed by the unreadable list are empty; the install goes on; the list stays.
        EXPECT_EQ (seen.fields, juce::StringArray ("", path ("Dest/Data"), "", ""));
        EXPECT_EQ (seen.outcome.message, "Installation Completed");
        EXPECT_EQ (readBytes (first), c.bytes);
        EXPECT_EQ (without (snapshot (temp.get()), { "Dest" }), before);
        (temp / "Dest").deleteRecursively();
    }
}

// A 4 MB readme and one with bytes that are no UTF-8 must both be shown and laid out without
// error.
TEST_F (BadControlFileTest, LargeAndInvalidReadMeIsShown)
{
    const std::string line = "Orvalo plays every sound set you give it, and then some more. \xc3\xa9\xe2\x80\x94";
    // 4 << 20 is 4,194,304 bytes, divided by the line's byte length, so the text is just under 4
    // MB.
    const auto lines = (size_t) (4 << 20) / line.size();
    const auto large = repeated (line + "\r\n", lines);
    const auto largeShown = repeated (line + "\n", lines);

    const struct
    {
        const char* what;
        std::string bytes;
        juce::String shown;
    } cases[] = {
        { "4 MB with CR LF", large, juce::String::fromUTF8 (largeShown.data(), (int) largeShown.size()) },
        // Bytes that are no UTF-8 read as Windows-1252, so nothing is dropped.
        { "invalid UTF-8", "Caf\xe9 \x93quoted\x94\nsecond line\xff\n",
          juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x80\x9cquoted\xe2\x80\x9d\nsecond line\xc3\xbf\n") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeBytes (source.getChildFile ("readme.txt"), c.bytes);
        const auto before = snapshot (temp.get());

        MainContentComponent controller;
        controller.setBounds (0, 0, 600, 520);
        // Painting the whole component makes the welcome page lay out its readme text.
        const auto picture = controller.createComponentSnapshot (controller.getLocalBounds());

        EXPECT_TRUE (controller.welcomePage.isVisible());
        EXPECT_EQ (controller.welcomePage.textEditor->getText(), c.shown);
        EXPECT_TRUE (picture.isValid());
        // Reading and showing the readme must change no file.
        EXPECT_EQ (snapshot (temp.get()), before);
    }
}
