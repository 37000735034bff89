/*
 * Tests plistManager, a store of key and value pairs read from and written to property-list files
 * in a temporary folder. Every accepted document form reads to the same dictionary and writes the
 * same bytes. getKey matches keys exactly, and only among the top dictionary's own entries. addKey
 * appends, while setKey replaces, trims and completes string entries. Writes go through relative
 * paths and symbolic links. A list that could not be read, a folder, an empty path or a failed
 * write leaves the disk as it was, with no stray files. writtenList and plistOfStrings build the
 * exact expected bytes, and ScopedFileSizeLimit makes a write fail part way.
 */
#include "settings/plistManager.h"
#include "TestSupport.h"

#include <csignal>
#include <initializer_list>
#include <vector>
#include <sys/resource.h>

namespace
{
    /** The bytes of a written list: the plistDeclarations, then these lines, each ended by CR LF. */
    std::string writtenList (const std::vector<const char*>& lines)
    {
        auto bytes = plistDeclarations;

        for (auto* line : lines)
            bytes += std::string (line) + "\r\n";

        return bytes;
    }

    juce::File goldenFile (const char* name)
    {
        return juce::File (ORVALO_TEST_DATA_DIR).getChildFile ("plist").getChildFile (name);
    }

    std::string utf16LittleEndianWithByteOrderMark (const std::string& ascii)
    {
        // FF FE is the UTF-16 little-endian byte order mark. Each character then takes its byte
        // and a zero byte, which is right only for 7-bit ASCII input.
        std::string bytes = "\xff\xfe";

        for (auto c : ascii)
            bytes += std::string { c, '\0' };

        return bytes;
    }

    juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;

        for (auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (child.getFileName());

        // The sort is case sensitive, so listings compare the same way every time.
        names.sort (false);
        return names;
    }

    /** Writes above a few bytes fail while it lives; the process is not stopped for it. */
    class ScopedFileSizeLimit
    {
    public:
        explicit ScopedFileSizeLimit (rlim_t bytes)
        {
            getrlimit (RLIMIT_FSIZE, &previous);
            // SIGXFSZ is ignored while the limit holds. Otherwise writing past the limit would
            // kill the test process; with it ignored, the write fails with an error instead.
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            auto limited = previous;
            // Only the soft limit is lowered, so the destructor can raise it back to the saved
            // value.
            limited.rlim_cur = bytes;
            setrlimit (RLIMIT_FSIZE, &limited);
        }

        ~ScopedFileSizeLimit()
        {
            // The limit goes back before the handler, so there is no moment when the small limit
            // meets the default, process-ending handler.
            setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }

    private:
        rlimit previous {};
        void (*previousHandler) (int) = nullptr;
    };

    class plistManagerFiles : public ::testing::Test
    {
    protected:
        // Writes the given bytes into the temporary folder and returns the file. Its default name,
        // settings.plist, is what the tests expect namesIn to find alone afterwards.
        juce::File list (const std::string& bytes, const char* name = "settings.plist") const
        {
            auto file = temp / name;
            writeBytes (file, bytes);
            return file;
        }

        TempFolder temp;
    };
}

//==============================================================================
TEST_F (plistManagerFiles, EveryDocumentFormGivesTheSameDictionary)
{
    const std::string entries = "<key>Name</key><string>Orvalo</string><key>Count</key><integer>2</integer>";

    const struct
    {
        const char* form;
        std::string bytes;
    } forms[] = {
        { "plist around dict",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
          "<plist version=\"1.0\">\n<dict>" + entries + "</dict>\n</plist>\n" },
        { "bare dict", "<dict>" + entries + "</dict>" },
        { "dict in mixed case", "<DiCt>" + entries + "</dIcT>" },
        { "first dict child of plist", "<plist><array/><dict>" + entries + "</dict><dict><key>Name</key><string>second</string></dict></plist>" },
        { "comment after the document", "<dict>" + entries + "</dict>\n<!-- end -->\n" },
        { "UTF-8 byte order mark", "\xef\xbb\xbf<dict>" + entries + "</dict>" },
        { "UTF-16 with byte order mark", utf16LittleEndianWithByteOrderMark ("<plist><dict>" + entries + "</dict></plist>") },
    };

    for (auto& f : forms)
    {
        SCOPED_TRACE (f.form);
        const auto file = list (f.bytes);
        const auto written = temp / "written.plist";

        plistManager store;
        store.readFile (file.getFullPathName());
        store.writeFile (written.getFullPathName());

        EXPECT_FALSE (store.couldNotRead());
        EXPECT_EQ (store.getKey ("Name"), "Orvalo");
        // Only the first dict's entries are written, one per indented line, and the integer keeps
        // its type; the second dict's "second" is not written.
        EXPECT_EQ (readBytes (written), writtenList ({ "<dict>",
                                                       "  <key>Name</key>",
                                                       "  <string>Orvalo</string>",
                                                       "  <key>Count</key>",
                                                       "  <integer>2</integer>",
                                                       "</dict>" }));
    }
}

TEST_F (plistManagerFiles, RoundTripKeepsEveryValueAndDropsWrapperDeclarationsAndComments)
{
    const auto written = temp / "written.plist";

    plistManager store;
    store.readFile (goldenFile ("allTypes.plist").getFullPathName());
    store.writeFile (written.getFullPathName());

    // allTypes.plist holds every value type; the expected file shows the bytes a read and a write
    // must give back.
    EXPECT_EQ (readBytes (written), readBytes (goldenFile ("allTypes.expected.plist")));
}

TEST_F (plistManagerFiles, GetKeyFindsValuesByKeyOnly)
{
    const auto file = list ("<plist version=\"1.0\"><dict>\n"
                            "  <key>Name</key><string>Orvalo</string>\n"
                            "  <key>Folders</key><array><string>/a</string><string>/b</string></array>\n"
                            "  <key>Window</key><dict><key>Width</key><integer>600</integer></dict>\n"
                            "  <key>Enabled</key><true/>\n"
                            "  <key>Echo</key><string>Later</string>\n"
                            "  <key>Later</key><string>real value</string>\n"
                            "  <key>Last</key>\n"
                            "</dict></plist>\n");

    // Keys match by exact case. An array reads as its strings joined, "/a" and "/b" to "/a/b", and
    // a nested dict as all its texts in order, "Width" and "600" to "Width600". <true/> has no
    // text, so it reads as "". "Later" is found as a key, not as Echo's value, and a text that
    // occurs only as a value, such as "Orvalo", is no key.
    const struct
    {
        const char* name;
        const char* value;
    } cases[] = {
        { "Name", "Orvalo" },
        { "name", "" },
        { "NAME", "" },
        { "Folders", "/a/b" },
        { "Window", "Width600" },
        { "Width", "" },            // inside a nested dictionary, not an entry of this one
        { "Enabled", "" },
        { "Later", "real value" },  // an earlier value with that text is not a key
        { "Orvalo", "" },
        { "Last", "" },             // a key with nothing after it
        { "Missing", "" },
    };

    plistManager store;
    store.readFile (file.getFullPathName());

    for (auto& c : cases)
        EXPECT_EQ (store.getKey (c.name), c.value) << "name: " << c.name;
}

//==============================================================================
TEST_F (plistManagerFiles, WritesSmallStoreInPlistLayout)
{
    const auto file = temp / "written.plist";

    plistManager store;
    store.addKey ("Install Path Plugins", "/Library/Audio/Plug-Ins");
    // &, < and > are escaped in the written text, while the apostrophe stays as it is.
    store.addKey ("User Path", "Tom & Jerry's <music>");
    store.addKey ("Empty", "");
    store.writeFile (file.getFullPathName());

    EXPECT_EQ (readBytes (file), plistOfStrings ({ { "Install Path Plugins", "/Library/Audio/Plug-Ins" },
                                                   { "User Path", "Tom &amp; Jerry's &lt;music&gt;" },
                                                   { "Empty", "" } }));
}

TEST_F (plistManagerFiles, WritesEmptyStoreAsEmptyDictElement)
{
    const auto file = temp / "written.plist";

    plistManager store;
    store.writeFile (file.getFullPathName());

    // An empty store writes a self-closing dict, and the read-back below shows that form is itself
    // a readable list.
    EXPECT_EQ (readBytes (file), writtenList ({ "<dict/>" }));

    plistManager reread;
    reread.readFile (file.getFullPathName());
    EXPECT_FALSE (reread.couldNotRead());
}

TEST_F (plistManagerFiles, AddKeyTwiceKeepsBothPairsAndTheFirstWins)
{
    const auto file = temp / "written.plist";

    const auto withDiaeresis = juce::String::fromUTF8 ("/Users/Zo\xc3\xab/first");

    plistManager store;
    store.addKey ("User Path", withDiaeresis);
    store.addKey ("User Path", "/second");
    EXPECT_EQ (store.getKey ("User Path"), withDiaeresis);
    store.writeFile (file.getFullPathName());

    // The first pair is written first, and its non-ASCII letter is written as a numeric character
    // reference; both pairs stay in the file, and a fresh read again answers with the first.
    EXPECT_EQ (readBytes (file), plistOfStrings ({ { "User Path", "/Users/Zo&#235;/first" },
                                                   { "User Path", "/second" } }));

    plistManager reread;
    reread.readFile (file.getFullPathName());
    EXPECT_EQ (reread.getKey ("User Path"), withDiaeresis);
}

TEST_F (plistManagerFiles, SetKeyReplacesTheFirstStringPairOrAppends)
{
    const struct
    {
        const char* what;
        const char* entries;
        std::vector<const char*> expected;
    } cases[] = {
        { "replaces in place",
          "<key>A</key><string>old</string><key>B</key><string>b</string>",
          { "<dict>", "  <key>A</key>", "  <string>new</string>", "  <key>B</key>", "  <string>b</string>", "</dict>" } },
        { "appends when absent",
          "<key>B</key><string>b</string>",
          { "<dict>", "  <key>B</key>", "  <string>b</string>", "  <key>A</key>", "  <string>new</string>", "</dict>" } },
        { "removes later string copies",
          "<key>A</key><string>first</string><key>B</key><string>b</string><key>A</key><string>second</string>",
          { "<dict>", "  <key>A</key>", "  <string>new</string>", "  <key>B</key>", "  <string>b</string>", "</dict>" } },
        { "keeps a later copy of another type",
          "<key>A</key><string>first</string><key>A</key><integer>5</integer>",
          { "<dict>", "  <key>A</key>", "  <string>new</string>", "  <key>A</key>", "  <integer>5</integer>", "</dict>" } },
        { "leaves a value of another type alone",
          "<key>A</key><integer>5</integer><key>B</key><string>b</string>",
          { "<dict>", "  <key>A</key>", "  <integer>5</integer>", "  <key>B</key>", "  <string>b</string>", "</dict>" } },
        { "completes a key left without value",
          "<key>B</key><string>b</string><key>A</key>",
          { "<dict>", "  <key>B</key>", "  <string>b</string>", "  <key>A</key>", "  <string>new</string>", "</dict>" } },
        { "does not take a value for a key",
          "<key>X</key><string>A</string>",
          { "<dict>", "  <key>X</key>", "  <string>A</string>", "  <key>A</key>", "  <string>new</string>", "</dict>" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = list ("<plist><dict>" + std::string (c.entries) + "</dict></plist>");

        plistManager store;
        store.readFile (file.getFullPathName());
        store.setKey ("A", "new");
        // The result is written over the very file it was read from, so each case also covers
        // writing back onto a readable list.
        store.writeFile (file.getFullPathName());

        EXPECT_EQ (readBytes (file), writtenList (c.expected));
    }
}

TEST_F (plistManagerFiles, RelativePathIsTakenFromTheWorkingFolder)
{
    // The working folder becomes the temporary folder while inTemp lives, so "relative.plist"
    // resolves inside it for both the write and the read.
    const ScopedWorkingDirectory inTemp (temp.get());

    plistManager store;
    store.addKey ("A", "a");
    store.writeFile ("relative.plist");

    plistManager reread;
    reread.readFile ("relative.plist");
    EXPECT_EQ (reread.getKey ("A"), "a");
    EXPECT_TRUE ((temp / "relative.plist").existsAsFile());
}

TEST_F (plistManagerFiles, WritesThroughASymbolicLink)
{
    const auto real = list ("<dict><key>A</key><string>old</string></dict>", "real.plist");
    const auto link = temp / "link.plist";
    ASSERT_TRUE (real.createSymbolicLink (link, false));

    plistManager store;
    store.readFile (link.getFullPathName());
    store.setKey ("A", "new");
    store.writeFile (link.getFullPathName());

    // The link is still a link and the real file holds the new content, so the write went through
    // the link instead of replacing it with a plain file.
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (readBytes (real), plistOfStrings ({ { "A", "new" } }));
}

TEST_F (plistManagerFiles, MissingListChangesNothing)
{
    plistManager store;
    store.addKey ("A", "a");
    store.readFile ((temp / "missing.plist").getFullPathName());

    // A missing file is not flagged as unreadable, and the pair added before the read survives it.
    EXPECT_FALSE (store.couldNotRead());
    EXPECT_EQ (store.getKey ("A"), "a");
}

//==============================================================================
TEST_F (plistManagerFiles, FailedWritesLeaveNothingAndChangeNothing)
{
    plistManager store;
    store.addKey ("A", "a");

    // The parent folder does not exist, so the write fails, and neither the folder nor any file is
    // created in its place.
    store.writeFile ((temp / "missing/settings.plist").getFullPathName());
    EXPECT_EQ (namesIn (temp.get()), juce::StringArray());

    // A disk that fills up part way: JUCE's stream reports no short write.
    const std::string before = "<dict><key>A</key><string>kept</string></dict>";
    const auto existing = list (before);
    {
        // The new content is longer than 64 bytes, so the write fails part way. The old file must
        // keep its bytes, and no partial or temporary file may remain beside it.
        const ScopedFileSizeLimit tooSmallForTheList (64);
        store.writeFile (existing.getFullPathName());
    }
    EXPECT_EQ (readBytes (existing), before);
    EXPECT_EQ (namesIn (temp.get()), juce::StringArray ("settings.plist"));
}

TEST_F (plistManagerFiles, EmptyPathWritesNothingAnywhere)
{
    const ScopedWorkingDirectory inTemp (temp.get());
    const auto systemTemp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // Other tests running at the same time make and remove folders of their own there.
    const auto ownNames = [] (juce::StringArray names)
    {
        juce::StringArray kept;
        for (const auto& name : names)
            if (! name.startsWith ("orvalo-test"))
                kept.add (name);
        return kept;
    };
    const auto tempBefore = ownNames (namesIn (systemTemp));

    plistManager store;
    // An empty path reads as nothing and is not flagged as unreadable; the write to an empty path
    // must create nothing in the working folder or in the system temporary folder.
    store.readFile ({});
    store.addKey ("A", "a");
    store.writeFile ({});

    EXPECT_FALSE (store.couldNotRead());
    EXPECT_EQ (namesIn (temp.get()), juce::StringArray());
    EXPECT_EQ (ownNames (namesIn (systemTemp)), tempBefore);
}

TEST_F (plistManagerFiles, UnreadableListIsNeverWrittenOver)
{
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        { "not XML", "Install Path Plugins = /Library\n" },
        { "XML cut short", "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>A</key>\n\t<string>one</str" },
        { "binary property list", std::string ("bplist00\xd1\x01\x02QAQ1\x08\x0b\x0d\x00\x00\x00\x00\x00\x00\x01\x01", 24) },
        { "root without dict", "<plist version=\"1.0\"><array><string>A</string></array></plist>" },
        { "text after the document", "<dict><key>A</key><string>one</string></dict>\nA = two\n" },
        { "not UTF-8", "<dict><key>A</key><string>caf\xe9</string></dict>" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = list (c.bytes);

        plistManager store;
        store.readFile (file.getFullPathName());
        EXPECT_TRUE (store.couldNotRead());
        EXPECT_EQ (store.getKey ("A"), "");

        store.setKey ("A", "new");
        store.addKey ("B", "b");
        store.writeFile (file.getFullPathName());

        // Even after setKey and addKey, the write leaves the file's bytes exactly as they were and
        // adds no file beside it.
        EXPECT_EQ (readBytes (file), c.bytes);
        EXPECT_EQ (namesIn (temp.get()), juce::StringArray ("settings.plist"));
    }
}

TEST_F (plistManagerFiles, FolderAtTheListPathStaysAFolder)
{
    const auto folder = temp / "settings.plist";
    ASSERT_TRUE (folder.createDirectory());

    plistManager store;
    // A folder at the list path reads as unreadable, and the write after it must not replace the
    // folder.
    store.readFile (folder.getFullPathName());
    EXPECT_TRUE (store.couldNotRead());
    store.addKey ("A", "a");
    store.writeFile (folder.getFullPathName());
    EXPECT_TRUE (folder.isDirectory());

    // The caller reads only what exists as a file, so the write alone must refuse too.
    plistManager unread;
    unread.addKey ("A", "a");
    // This store never read the path, so the refusal here comes from the write's own check that
    // the path is not a folder.
    unread.writeFile (folder.getFullPathName());
    EXPECT_TRUE (folder.isDirectory());
}

TEST_F (plistManagerFiles, RefusalHoldsOnlyForTheUnreadablePath)
{
    const auto unreadable = list ("not a list");
    const auto other = temp / "other.plist";

    plistManager store;
    store.readFile (unreadable.getFullPathName());
    store.addKey ("A", "a");
    // The refusal is tied to the path that failed to read; writing the same store to another path
    // works normally.
    store.writeFile (other.getFullPathName());

    EXPECT_EQ (readBytes (other), plistOfStrings ({ { "A", "a" } }));
}

TEST_F (plistManagerFiles, ListHoldingOnlyWhiteSpaceIsWrittenNormally)
{
    // An empty file and a file of white space alone both count as readable, empty lists, so the
    // write replaces them with the new pair.
    for (const std::string bytes : { "", " \r\n\t\n" })
    {
        SCOPED_TRACE ("\"" + bytes + "\"");
        const auto file = list (bytes);

        plistManager store;
        store.readFile (file.getFullPathName());
        EXPECT_FALSE (store.couldNotRead());
        store.setKey ("A", "a");
        store.writeFile (file.getFullPathName());

        EXPECT_EQ (readBytes (file), plistOfStrings ({ { "A", "a" } }));
    }
}
