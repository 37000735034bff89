/*
 * Checks ItemCopier against the real file system below a new TempFolder for each test.
 * describeTree turns a tree into one map holding each item's kind, permission bits, nanosecond
 * modification time, and content or link text, so that a copy counts as right only when its map
 * equals the source's. makeBundle builds the nested plug-in folder that most cases copy, with an
 * executable, a read-only folder, links and set times. Replacing must swap whole items, keep an
 * identical target as it is, never write through a link, and leave the old target in place with no
 * temporary item when stopped or failing. Further cases cover folders kept open across a replace,
 * leftovers named with ItemCopier::temporaryPrefix, and the error text of createFolder.
 */
#include "TestSupport.h"

#include "install/ItemCopier.h"

#include <map>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    /** Everything a copy must keep, item by item: kind, permission bits, modification time to
        the nanosecond, and content or link destination. */
    std::map<std::string, std::string> describeTree (const juce::File& root)
    {
        // Keys are paths relative to `root` ("" for root itself, "/Contents" and so on below it),
        // so trees in different places compare equal.
        std::map<std::string, std::string> items;
        // A std::function, so the lambda can call itself for each child.
        std::function<void (const std::string&)> describe = [&] (const std::string& relative)
        {
            const auto path = pathOf (root) + relative;
            struct stat st;
            // A missing item adds no entry, so describing a tree that is not there gives an empty
            // map.
            if (lstat (path.c_str(), &st) != 0)
                return;

            auto& text = items[relative];
            // Size is left out, so a folder's entry depends only on its mode and time.
            text = std::to_string (st.st_mode) + " " + std::to_string (st.st_mtim.tv_sec) + "."
                 + std::to_string (st.st_mtim.tv_nsec) + " ";

            if (S_ISLNK (st.st_mode))
            {
                char destination[4096] = {};
                // readlink writes no terminating zero; its returned length is used for the string.
                text += "-> " + std::string (destination, (size_t) readlink (path.c_str(), destination, sizeof (destination)));
            }
            else if (S_ISREG (st.st_mode))
            {
                text += readBytes (juce::File (juce::String::fromUTF8 (path.c_str())));
            }
            else if (S_ISDIR (st.st_mode))
            {
                // Listed only as root may: the tree may hold folders without read access for others.
                for (const auto& child : juce::File (juce::String::fromUTF8 (path.c_str()))
                                             .findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                              juce::File::FollowSymlinks::no))
                    describe (relative + "/" + child.getFileName().toStdString());
            }
        };
        describe ("");
        return items;
    }

    /** A plug-in bundle as a product ships it: nested folders, an executable, a read-only
        folder, links inside (one pointing nowhere), and a time on every item. */
    juce::File makeBundle (const juce::File& bundle, time_t seconds)
    {
        // Each item gets its own second offset, so a copy that gave one item the time of another
        // would differ.
        makeFileWithMode (bundle.getChildFile ("Contents/Info.plist"), "<plist/>", 0644, seconds, 111);
        makeFileWithMode (bundle.getChildFile ("Contents/MacOS/Synth"), std::string (70000, 'x'), 0755, seconds + 1, 222);
        makeFileWithMode (bundle.getChildFile ("Contents/Resources/empty"), "", 0600, seconds + 2);
        makeFileWithMode (bundle.getChildFile ("Contents/Locked/readme"), "locked", 0444, seconds + 3);
        // Relative link text, resolved from the link's own folder; "dangling" points at nothing.
        symlink ("../Info.plist", pathOf (bundle.getChildFile ("Contents/Resources/Info link")).c_str());
        symlink ("nowhere", pathOf (bundle.getChildFile ("Contents/Resources/dangling")).c_str());
        setTime (bundle.getChildFile ("Contents/Resources/Info link"), seconds + 4, 444);
        // Made read-only after its file was written; a copy must still fill it and end with mode
        // 0555.
        chmod (pathOf (bundle.getChildFile ("Contents/Locked")).c_str(), 0555);

        // Folder times last, deepest first, as writing into a folder moves its time.
        for (auto* folder : { "Contents/Locked", "Contents/Resources", "Contents/MacOS", "Contents" })
            setTime (bundle.getChildFile (folder), seconds + 5, 555);
        // The bundle's own time is set last, after every write inside it.
        setTime (bundle, seconds + 6, 666);
        return bundle;
    }

}

class ItemCopierTest : public ::testing::Test
{
protected:
    // A new TempFolder and a default copier for each test.
    TempFolder temp;
    ItemCopier copier;
};

TEST_F (ItemCopierTest, FileCopyKeepsContentModeAndTime)
{
    struct Case { const char* name; size_t size; mode_t mode; };
    const Case cases[] = {
        { "empty",                  0,                       0644 },
        { "small",                  4096,                    0600 },
        { "group writable",         10,                      0666 },   // bits a creation mask would strip
        { "executable",             100,                     0755 },
        { "larger than one chunk",  9 * 1024 * 1024 + 3,     0640 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::string bytes (c.size, 0);
        // The i / 4096 term makes each 4096-byte block differ from the others, so a block written
        // at the wrong offset changes the result.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = (char) (i * 7 + i / 4096);

        const auto source = makeFileWithMode (temp / ("source " + juce::String (c.name)), bytes, c.mode, someTime, 123456789);
        const auto target = temp / ("target " + juce::String (c.name));

        ASSERT_TRUE (copier.copyItem (source, target).wasOk());
        EXPECT_EQ (describeTree (target), describeTree (source));
    }
}

TEST_F (ItemCopierTest, CopyToAnotherFileSystemGoesThroughPlainReads)
{
    // The kernel copies only within one file system; elsewhere the data goes through a buffer.
    const auto otherFileSystem = juce::File ("/dev/shm").getNonexistentChildFile ("orvalo-test", "", false);
    struct stat here, there;
    // Skips when the folder cannot be made or lies on the same device, since then the plain-read
    // path would not be taken.
    if (stat (pathOf (temp.get()).c_str(), &here) != 0 || ! otherFileSystem.createDirectory()
        || stat (pathOf (otherFileSystem).c_str(), &there) != 0 || here.st_dev == there.st_dev)
    {
        otherFileSystem.deleteRecursively();
        GTEST_SKIP() << "no second file system at hand";
    }

    std::string bytes (9 * 1024 * 1024 + 3, 0);
    // The pattern repeats every 251 bytes, and no power-of-two buffer size is a multiple of 251.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (char) (i % 251);
    const auto source = makeFileWithMode (temp / "big.wav", bytes, 0640, someTime, 42);
    const auto target = otherFileSystem.getChildFile ("big.wav");

    const auto result = copier.copyItem (source, target);
    // Described before the folder is removed, because the removal comes before the checks.
    const auto copied = describeTree (target);
    otherFileSystem.deleteRecursively();

    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (copied, describeTree (source));
}

TEST_F (ItemCopierTest, FolderCopyKeepsEveryItemLinksAsLinksAndFolderTimes)
{
    const auto bundle = makeBundle (temp / "Synth.component", someTime);
    const auto copy = (temp / "copy/Synth.component");
    (temp / "copy").createDirectory();

    ASSERT_TRUE (copier.copyItem (bundle, copy).wasOk());

    EXPECT_EQ (describeTree (copy), describeTree (bundle));
    // Root, Contents, Info.plist, MacOS, Synth, Resources, empty, Info link, dangling, Locked and
    // readme: 11 items.
    EXPECT_EQ (describeTree (copy).size(), 11u);
}

TEST_F (ItemCopierTest, CopyOntoItselfSucceedsAndChangesNothing)
{
    const auto file = makeFileWithMode (temp / "Single.vst", "binary", 0755, someTime);
    const auto bundle = makeBundle (temp / "Synth.vst3", someTime);

    for (const auto& item : { file, bundle })
    {
        SCOPED_TRACE (item.getFileName());
        const auto before = describeTree (item);

        // Both copying and replacing an item onto itself must succeed without changing anything,
        // and must leave no temporary item behind.
        EXPECT_TRUE (copier.copyItem (item, item).wasOk());
        EXPECT_TRUE (copier.replaceItem (item, item, ItemCopier::FolderAtTarget::replace).wasOk());
        EXPECT_EQ (describeTree (item), before);
    }
    EXPECT_TRUE (temporaryItemsBelow (temp.get()).isEmpty());
}

TEST_F (ItemCopierTest, ReplaceSwapsWholeItemsOfAnyKind)
{
    struct Case { const char* name; bool sourceIsBundle; bool targetIsBundle; };
    const Case cases[] = {
        { "bundle over bundle", true,  true  },
        { "bundle over file",   true,  false },
        { "file over bundle",   false, true  },
        { "file over file",     false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = temp / c.name;
        const auto source = c.sourceIsBundle ? makeBundle (folder.getChildFile ("new/Plug.vst"), someTime)
                                             : makeFileWithMode (folder.getChildFile ("new/Plug.vst"), "new", 0755, someTime);
        const auto target = folder.getChildFile ("installed/Plug.vst");
        // A target bundle holds a file the source lacks, so equal trees afterwards prove the old
        // bundle went as a whole.
        if (c.targetIsBundle)
            makeFile (target.getChildFile ("Contents/only in the old bundle"), "old");
        else
            makeFile (target, "old");

        ASSERT_TRUE (copier.replaceItem (source, target, ItemCopier::FolderAtTarget::replace).wasOk());

        EXPECT_EQ (describeTree (target), describeTree (source));
        EXPECT_TRUE (temporaryItemsBelow (target.getParentDirectory()).isEmpty());
    }
}

TEST_F (ItemCopierTest, ReplacingWithAnExactCopyKeepsTheTargetAndAnyDifferenceReplacesIt)
{
    struct Case { const char* what; std::string bytes; mode_t mode; long nanoseconds; bool hardLinked; bool kept; };
    const Case cases[] = {
        { "exact copy",                 "preset", 0644, 42, false, true  },
        { "other bytes, same size",     "presex", 0644, 42, false, false },
        { "other time, same second",    "preset", 0644, 43, false, false },
        { "other permissions",          "preset", 0600, 42, false, false },
        { "shared with another link",   "preset", 0644, 42, true,  false },
    };

    const auto source = makeFileWithMode (temp / "new/Lead.hvxpreset", "preset", 0644, someTime, 42);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto target = makeFileWithMode ((temp / c.what).getChildFile ("Lead.hvxpreset"), c.bytes, c.mode, someTime, c.nanoseconds);
        const auto otherLink = (temp / c.what).getChildFile ("other link");
        if (c.hardLinked)
        {
            // A second hard link shares the target's inode, so rewriting the target in place would
            // also change "other link".
            ASSERT_EQ (link (pathOf (target).c_str(), pathOf (otherLink).c_str()), 0);
        }
        struct stat before {};
        lstat (pathOf (target).c_str(), &before);

        ASSERT_TRUE (copier.replaceItem (source, target, ItemCopier::FolderAtTarget::keepUnlessEmpty).wasOk());

        struct stat after {};
        lstat (pathOf (target).c_str(), &after);
        // An unchanged inode number means the target was kept; any difference must produce a new
        // item.
        EXPECT_EQ (after.st_ino == before.st_ino, c.kept);
        EXPECT_EQ (describeTree (target), describeTree (source));
        if (c.hardLinked)
        {
            // The other link must still hold the old bytes.
            EXPECT_EQ (readBytes (otherLink), c.bytes);
        }
    }
}

TEST_F (ItemCopierTest, FoldersKeptOpenNeverOutliveAFolderReplacedThroughTheCopier)
{
    // An installed bundle holds a folder that later copies go into; the bundle is then
    // replaced by a new one. The next copy into that folder must land in the new bundle.
    const auto installed = temp / "installed";
    makeFile (installed.getChildFile ("Synth.vst3/Contents/Resources/old.txt"), "old");
    const auto newBundle = makeFile (temp / "new/Synth.vst3/Contents/Resources/factory.txt", "factory")
                               .getParentDirectory().getParentDirectory().getParentDirectory();
    const auto first = makeFile (temp / "new/first.txt", "first");
    const auto second = makeFile (temp / "new/second.txt", "second");

    const auto folderPath = pathOf (installed.getChildFile ("Synth.vst3/Contents/Resources"));
    const auto sourceFolder = pathOf (temp / "new"), installedPath = pathOf (installed);
    const auto copyInto = [&] (const std::string& folder, const char* name, ItemCopier::FolderAtTarget folderAtTarget)
    {
        const ItemCopier::Place source { sourceFolder, name }, target { folder, name };
        // replaceItemAt takes the states of both places as read by stateAt just before the call.
        return copier.replaceItemAt (source, target, folderAtTarget, copier.stateAt (source), copier.stateAt (target));
    };

    // With folders kept open, the second call replaces the bundle that holds folderPath, so the
    // third must not reuse what was opened for the old bundle's folder.
    copier.keepFoldersOpen (true);
    ASSERT_TRUE (copyInto (folderPath, "first.txt", ItemCopier::FolderAtTarget::keepUnlessEmpty).wasOk());
    ASSERT_TRUE (copyInto (installedPath, "Synth.vst3", ItemCopier::FolderAtTarget::replace).wasOk());
    ASSERT_TRUE (copyInto (folderPath, "second.txt", ItemCopier::FolderAtTarget::keepUnlessEmpty).wasOk());
    copier.keepFoldersOpen (false);

    EXPECT_EQ (readBytes (installed.getChildFile ("Synth.vst3/Contents/Resources/second.txt")), "second");
    EXPECT_EQ (readBytes (installed.getChildFile ("Synth.vst3/Contents/Resources/factory.txt")), "factory");
    EXPECT_FALSE (installed.getChildFile ("Synth.vst3/Contents/Resources/old.txt").exists());
    // The sources still exist: the copier copied them and did not move them.
    EXPECT_TRUE (first.exists() && second.exists() && newBundle.isDirectory());
}

TEST_F (ItemCopierTest, DataFileTakesAnEmptyFolderPlaceButNotAFullOne)
{
    const auto source = makeFile (temp / "new/Lead.hvxpreset", "new");

    const auto emptyFolder = temp / "empty/Lead.hvxpreset";
    emptyFolder.createDirectory();
    // Under keepUnlessEmpty an empty folder at the target gives way to the file.
    EXPECT_TRUE (copier.replaceItem (source, emptyFolder, ItemCopier::FolderAtTarget::keepUnlessEmpty).wasOk());
    EXPECT_EQ (readBytes (emptyFolder), "new");

    const auto fullFolder = temp / "full/Lead.hvxpreset";
    const auto inside = makeFile (fullFolder.getChildFile ("keep me"), "kept");
    const auto result = copier.replaceItem (source, fullFolder, ItemCopier::FolderAtTarget::keepUnlessEmpty);
    // A folder with something inside is kept, and the call fails with the ENOTEMPTY text.
    EXPECT_EQ (result.getErrorMessage(), "Directory not empty");
    EXPECT_EQ (readBytes (inside), "kept");
    EXPECT_TRUE (temporaryItemsBelow (fullFolder.getParentDirectory()).isEmpty());
}

TEST_F (ItemCopierTest, LinkAtTargetIsReplacedNeverWrittenThrough)
{
    const auto victim = makeFile (temp / "victim", "precious");
    const auto source = makeFile (temp / "new/Skin.png", "new");
    const auto target = temp / "installed/Skin.png";
    target.getParentDirectory().createDirectory();
    // The target is a link to `victim`, which must keep its bytes.
    ASSERT_EQ (symlink (pathOf (victim).c_str(), pathOf (target).c_str()), 0);

    ASSERT_TRUE (copier.replaceItem (source, target, ItemCopier::FolderAtTarget::keepUnlessEmpty).wasOk());

    EXPECT_FALSE (target.isSymbolicLink());
    EXPECT_EQ (readBytes (target), "new");
    EXPECT_EQ (readBytes (victim), "precious");
}

TEST_F (ItemCopierTest, StoppedCopyLeavesOldTargetAndNoTemporaryItem)
{
    const auto bigFile = makeFile (temp / "new/big.wav", std::string (20 * 1024 * 1024, 'n'));
    const auto bundle = makeBundle (temp / "new/Synth.vst3", someTime);

    for (const auto& source : { bigFile, bundle })
    {
        SCOPED_TRACE (source.getFileName());
        const auto target = makeFile ((temp / "installed").getChildFile (source.getFileName()), "old");

        // Lets the copy begin, then asks it to stop at the next check.
        int checks = 0;
        // The stop check returns false at the first call and true from the second on.
        ItemCopier stoppingCopier ([&checks] { return ++checks > 1; });

        const auto result = stoppingCopier.replaceItem (source, target, ItemCopier::FolderAtTarget::replace);

        // A stopped copy fails with the ECANCELED text.
        EXPECT_EQ (result.getErrorMessage(), "Operation canceled");
        EXPECT_EQ (readBytes (target), "old");
        EXPECT_TRUE (temporaryItemsBelow (target.getParentDirectory()).isEmpty());
    }
}

TEST_F (ItemCopierTest, MissingSourceFailsWithSystemText)
{
    const auto target = makeFile (temp / "installed/Skin.png", "old");

    const auto result = copier.replaceItem (temp / "no such file", target, ItemCopier::FolderAtTarget::replace);

    EXPECT_EQ (result.getErrorMessage(), "No such file or directory");
    EXPECT_EQ (readBytes (target), "old");
}

TEST_F (ItemCopierTest, LeftoversOfKilledInstallsGoBeforeTheFirstCopy)
{
    const auto folder = temp / "installed";
    const juce::String prefix (ItemCopier::temporaryPrefix);
    const juce::String deadProcess ("99999999"); // above any pid_max
    const juce::String thisProcess (getpid());

    // Leftovers are named prefix, item name, "-", process id, "-" and six characters; `running`
    // carries this process's id and `notOurs` has no id part, so both must survive.
    const auto deadFile = makeFile (folder.getChildFile (prefix + "Lead.hvxpreset-" + deadProcess + "-a1b2c3"), "half");
    const auto deadBundle = makeBundle (folder.getChildFile (prefix + "Synth.vst3-" + deadProcess + "-zzzzzz"), someTime);
    const auto running = makeFile (folder.getChildFile (prefix + "Pad.wav-" + thisProcess + "-a1b2c3"), "busy");
    const auto notOurs = makeFile (folder.getChildFile (prefix + "notes"), "user's");

    const auto source = makeFile (temp / "new/Lead.hvxpreset", "new");
    // The first copy into the folder is what removes the dead leftovers.
    ASSERT_TRUE (copier.replaceItem (source, folder.getChildFile ("Lead.hvxpreset"), ItemCopier::FolderAtTarget::keepUnlessEmpty).wasOk());

    EXPECT_FALSE (deadFile.exists());
    EXPECT_FALSE (deadBundle.exists());
    EXPECT_TRUE (running.exists());
    EXPECT_TRUE (notOurs.exists());
}

TEST_F (ItemCopierTest, CreateFolderMakesParentsOrReportsSystemText)
{
    makeFile (temp / "a file", "");

    struct Case { const char* path; const char* error; };
    const Case cases[] = {
        { "one/two/three/four", "" },
        { "one/two",            "" },                   // already there
        { "a file/sub/deeper",  "Not a directory" },
        { "a file",             "Not a directory" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto folder = temp / c.path;
        // An empty message means success; an existing folder succeeds again, and a file anywhere
        // on the path gives the ENOTDIR text.
        EXPECT_EQ (ItemCopier::createFolder (folder).getErrorMessage(), juce::String (c.error));
        // The folder must exist exactly when no error was reported.
        EXPECT_EQ (folder.isDirectory(), juce::String (c.error).isEmpty());
    }
}
