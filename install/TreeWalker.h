#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string_view>

/**
    Walks a folder with readdir, taking each entry's kind from the listing itself, so a walk
    over thousands of files costs no status call per file.

    Entries of one folder come sorted by name (byte order), so every file system gives the
    same order. The walk is depth first: the entries of a sub-folder follow as soon as the
    walk meets it. A link is reported as a link and never walked into, so no tree of links
    can make a walk loop; only the folder the walk starts from may itself be a link.
    A folder that cannot be read yields no entries; the walk tells `unlisted` about it (a
    folder that does not exist is no such failure: it simply holds nothing).
*/
class TreeWalker final
{
public:
    enum class Kind
    {
        file,
        folder,
        link,
        other       ///< a device, pipe or socket
    };

    struct Entry
    {
        std::string_view path;           ///< full path
        std::string_view relativePath;   ///< path below the folder the walk started from
        std::string_view name;
        Kind kind;

        /** The full path of the folder the entry is in. */
        std::string_view folder() const noexcept;

        juce::File getFile() const;
        juce::String getName() const;
    };

    /** Returns false to end the walk. */
    using Visitor = std::function<bool (const Entry&)>;

    enum class Depth
    {
        topLevelOnly,
        allLevels
    };

    /** Told of a folder whose entries could not be listed, with the system's reason; returns
        false to end the walk. */
    using Unlisted = std::function<bool (const juce::File& folder, const juce::String& reason)>;

    /** Calls `visit` for each entry below `folder`; false if `visit` or `unlisted` ended the
        walk early. */
    static bool walk (const juce::File& folder, Depth depth, const Visitor& visit, const Unlisted& unlisted = {});
};
