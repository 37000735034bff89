#include "install/TreeWalker.h"

#include "install/FolderListing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using Kind = TreeWalker::Kind;

    struct Listed
    {
        std::string name;
        Kind kind;
    };

    Kind kindFromMode (mode_t mode)
    {
        if (S_ISREG (mode)) return Kind::file;
        if (S_ISDIR (mode)) return Kind::folder;
        if (S_ISLNK (mode)) return Kind::link;
        return Kind::other;
    }

    Kind kindOf (const dirent& entry, int folder)
    {
        switch (entry.d_type)
        {
            case DT_REG:    return Kind::file;
            case DT_DIR:    return Kind::folder;
            case DT_LNK:    return Kind::link;
            case DT_UNKNOWN:
            {
                // Some file systems leave the kind out of the listing; only then ask.
                struct stat st;
                if (fstatat (folder, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                    return kindFromMode (st.st_mode);
                return Kind::other;
            }
            default:        return Kind::other;
        }
    }

    /** The folder's entries sorted by name; empty when it cannot be read, with the reason in
        `error`. The listing is closed before the caller goes deeper, so a deep tree holds one
        descriptor at a time. */
    std::vector<Listed> listFolder (const std::string& path, bool followLink, int& error)
    {
        std::vector<Listed> entries;
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
        FolderListing listing (open (path.empty() ? "/" : path.c_str(), flags));

        while (const dirent* entry = listing.next())
            entries.push_back ({ entry->d_name, kindOf (*entry, listing.descriptor()) });
        error = listing.error();

        std::sort (entries.begin(), entries.end(),
                   [] (const Listed& a, const Listed& b) { return a.name < b.name; });
        return entries;
    }

    struct Walk
    {
        TreeWalker::Depth depth;
        const TreeWalker::Visitor& visit;
        const TreeWalker::Unlisted& unlisted;
        size_t rootLength;   // of the start folder's path and its trailing separator

        bool walkFolder (std::string& path, bool followLink)
        {
            int error = 0;
            const auto entries = listFolder (path, followLink, error);
            const auto folderLength = path.size();

            // A missing folder holds nothing; any other failure leaves entries unseen.
            if (error != 0 && error != ENOENT && unlisted)
                if (! unlisted (juce::File (juce::String::fromUTF8 (path.empty() ? "/" : path.c_str())),
                                juce::String (std::strerror (error))))
                    return false;

            for (const auto& listed : entries)
            {
                path.resize (folderLength);
                path += '/';
                path += listed.name;

                const std::string_view fullPath (path);
                const TreeWalker::Entry entry { fullPath,
                                                fullPath.substr (rootLength),
                                                fullPath.substr (path.size() - listed.name.size()),
                                                listed.kind };
                if (! visit (entry))
                    return false;

                if (listed.kind == Kind::folder && depth == TreeWalker::Depth::allLevels)
                    if (! walkFolder (path, false))
                        return false;
            }

            path.resize (folderLength);
            return true;
        }
    };
}

std::string_view TreeWalker::Entry::folder() const noexcept
{
    // Entries of the root folder are "/name": their folder keeps its one separator.
    const auto length = path.size() - name.size() - 1;
    return length == 0 ? path.substr (0, 1) : path.substr (0, length);
}

juce::File TreeWalker::Entry::getFile() const
{
    // The start folder's full path joined with plain names from the listing: already in the
    // form juce::File would parse it into.
    return juce::File::createFileWithoutCheckingPath (juce::String::fromUTF8 (path.data(), (int) path.size()));
}

juce::String TreeWalker::Entry::getName() const
{
    return juce::String::fromUTF8 (name.data(), (int) name.size());
}

bool TreeWalker::walk (const juce::File& folder, Depth depth, const Visitor& visit, const Unlisted& unlisted)
{
    auto path = folder.getFullPathName().toStdString();
    if (path == "/")
        path.clear(); // entries are joined with '/', so the root needs none of its own

    Walk walk { depth, visit, unlisted, path.size() + 1 };
    return walk.walkFolder (path, true);
}
