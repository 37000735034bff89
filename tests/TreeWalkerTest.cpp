/*
 * Tests TreeWalker::walk on real folders under a temporary folder. The walk gives entries in byte
 * order of their names and goes depth first. Symbolic links are reported as entries but never
 * followed. A visitor that returns false ends the walk, and walk then returns false. A missing
 * start, or a start that is a file, gives no entries and a finished walk. walkOf turns a whole
 * walk into one string array so each test compares it in a single check.
 */
#include "TestSupport.h"

#include "install/TreeWalker.h"

#include <unistd.h>

namespace
{
    using Kind = TreeWalker::Kind;

    /** "relative/path kind" for each entry, in the order of the walk. */
    juce::StringArray walkOf (const juce::File& folder, TreeWalker::Depth depth, int stopAfter = -1)
    {
        juce::StringArray seen;
        TreeWalker::walk (folder, depth, [&] (const TreeWalker::Entry& entry)
        {
            // The array is indexed by the entry's kind cast to int, so its order has to follow the
            // order of TreeWalker::Kind's values.
            static const char* const kinds[] = { "file", "folder", "link", "other" };
            seen.add (juce::String::fromUTF8 (entry.relativePath.data(), (int) entry.relativePath.size())
                      + " " + kinds[(int) entry.kind]);

            // Checked on every entry: the file built from the entry has the entry's name and lies
            // inside the walked folder, even when the entry is a link.
            EXPECT_EQ (entry.getFile().getFileName(), entry.getName());
            EXPECT_TRUE (entry.getFile().isAChildOf (folder));
            // Returning false ends the walk. With stopAfter = 3, the third entry makes size() 3
            // and the walk stops; the default -1 never equals a size, so every entry is visited.
            return seen.size() != stopAfter;
        });
        return seen;
    }

    void link (const juce::String& destination, const juce::File& at)
    {
        // symlink stores the destination text as it is, so a relative destination such as "." or
        // ".." resolves against the folder holding the link. ASSERT_EQ in a void helper returns
        // from the helper only.
        ASSERT_EQ (symlink (destination.toRawUTF8(), at.getFullPathName().toRawUTF8()), 0);
    }
}

class TreeWalkerTest : public ::testing::Test
{
protected:
    TempFolder temp;
};

TEST_F (TreeWalkerTest, SortsByBytesAndGoesDepthFirst)
{
    // Dot names, upper case, lower case and a two-byte UTF-8 name together show byte order: '.'
    // sorts before 'B' and 'Z', which sort before 'a' and 'b', and the é name, starting with a
    // byte above 0x7F, sorts last.
    for (auto* name : { "b/x", "b/c/y", "a", "B", "Z", u8"\u00e9", ".hidden", "b/c/.z" })
        temp.write (juce::String::fromUTF8 (name), "");

    struct Case { TreeWalker::Depth depth; juce::StringArray expected; };
    // Each folder comes right before its own contents, so "b/c" and its children come before
    // "b/x". topLevelOnly still reports "b" as a folder but nothing inside it.
    const Case cases[] = {
        { TreeWalker::Depth::allLevels,
          { ".hidden file", "B file", "Z file", "a file", "b folder",
            "b/c folder", "b/c/.z file", "b/c/y file", "b/x file", juce::String::fromUTF8 (u8"\u00e9 file") } },
        { TreeWalker::Depth::topLevelOnly,
          { ".hidden file", "B file", "Z file", "a file", "b folder", juce::String::fromUTF8 (u8"\u00e9 file") } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (walkOf (temp.get(), c.depth), c.expected);
}

TEST_F (TreeWalkerTest, LinksAreEntriesNeverWalkedInto)
{
    temp.write ("tree/inside/file", "");
    temp.write ("elsewhere/far", "");
    // Links to ".", "..", an absolute folder elsewhere and a missing target: any of these, if
    // followed, would repeat, climb out of or leave the tree, or fail.
    link (".", temp / "tree/inside/loop");
    link ("..", temp / "tree/inside/up");
    link ((temp / "elsewhere").getFullPathName(), temp / "tree/away");
    link ("missing", temp / "tree/dangling");

    // "elsewhere/far" never shows, and "loop" and "up" appear once each with nothing below them.
    EXPECT_EQ (walkOf (temp / "tree", TreeWalker::Depth::allLevels),
               juce::StringArray ({ "away link", "dangling link", "inside folder",
                                    "inside/file file", "inside/loop link", "inside/up link" }));

    // Only the folder the walk is given may be a link.
    link ((temp / "tree").getFullPathName(), temp / "start");
    // The starting link is followed, so the entries are those of "tree" itself.
    EXPECT_EQ (walkOf (temp / "start", TreeWalker::Depth::topLevelOnly),
               juce::StringArray ({ "away link", "dangling link", "inside folder" }));
}

TEST_F (TreeWalkerTest, VisitorEndsTheWalk)
{
    for (auto* name : { "a/1", "a/2", "b" })
        temp.write (name, "");

    bool finished = true;
    int visits = 0;
    // The first visit returns true (1 < 2) and the second false, so two of the four entries are
    // visited and walk reports that it did not finish.
    finished = TreeWalker::walk (temp.get(), TreeWalker::Depth::allLevels,
                                 [&] (const TreeWalker::Entry&) { return ++visits < 2; });

    EXPECT_FALSE (finished);
    EXPECT_EQ (visits, 2);
}

TEST_F (TreeWalkerTest, NothingToWalkYieldsNoEntries)
{
    const auto file = temp.write ("a file", "");

    for (const auto& start : { temp / "missing", file })
    {
        SCOPED_TRACE (start.getFileName());
        // finished starts false, so the check below shows walk itself returned true, even though
        // the visitor was never called.
        bool finished = false;
        int visits = 0;
        finished = TreeWalker::walk (start, TreeWalker::Depth::allLevels, [&] (const TreeWalker::Entry&) { return ++visits > 0; });
        EXPECT_TRUE (finished);
        EXPECT_EQ (visits, 0);
    }
}
