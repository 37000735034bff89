#include "install/ItemCopier.h"

#include "install/FolderListing.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Small enough that a stop is honoured within a fraction of a second even on a slow disk,
    // large enough that a big sample costs few system calls.
    constexpr size_t chunkBytes = 8 * 1024 * 1024;
    constexpr size_t fallbackBufferBytes = 256 * 1024;
    constexpr off_t sequentialReadFrom = 1024 * 1024;

    juce::Result failure (int error)
    {
        return juce::Result::fail (std::strerror (error));
    }

    std::string pathOf (const juce::File& file)
    {
        return file.getFullPathName().toStdString();
    }

    bool sameItem (const struct stat& a, const struct stat& b)
    {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }

    bool isFolder (const struct stat& st) { return S_ISDIR (st.st_mode); }

    /** The process's file creation mask, read once without changing it (umask() would,
        for a moment, for every thread). -1 when it cannot be told. */
    mode_t creationMask()
    {
        static const int mask = []
        {
            if (auto* status = std::fopen ("/proc/self/status", "re"))
            {
                char line[256];
                unsigned int value = 0;
                int found = -1;
                while (std::fgets (line, sizeof (line), status) != nullptr)
                    if (std::sscanf (line, "Umask: %o", &value) == 1)
                        found = (int) value;
                std::fclose (status);
                return found;
            }
            return -1;
        }();
        return (mode_t) mask;
    }

    /** True when creating with `mode` may not give exactly `mode`, so an fchmod must follow. */
    bool creationMayAlterMode (mode_t mode)
    {
        const auto mask = creationMask();
        return mask == (mode_t) -1 || (mode & 07000) != 0 || (mode & mask) != 0;
    }

    /** Opens a file for reading without waiting on a pipe that took its place; a file whose
        lease another machine holds (a network share) is waited for as usual. */
    int openForReading (int folder, const char* name)
    {
        constexpr int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
        const int fd = openat (folder, name, flags | O_NONBLOCK);
        if (fd < 0 && (errno == EWOULDBLOCK || errno == EAGAIN))
            return openat (folder, name, flags);
        return fd;
    }

    /** One copy of one item, with what it needs to know along the way. */
    struct Copy
    {
        const ItemCopier::StopCheck& shouldStop;
        dev_t targetDevice = 0;
        ino_t targetInode = 0;   // the copy's own top folder: met inside the source, it is skipped

        bool stopRequested() const { return shouldStop && shouldStop(); }

        int copyItem (int fromDir, const char* fromName, const struct stat& st, int toDir, const char* toName)
        {
            if (S_ISREG (st.st_mode))   return copyFile (fromDir, fromName, toDir, toName);
            if (S_ISLNK (st.st_mode))   return copyLink (fromDir, fromName, st, toDir, toName);
            if (S_ISDIR (st.st_mode))   return copyFolder (fromDir, fromName, toDir, toName);
            return EOPNOTSUPP; // devices, pipes and sockets have no place in an install
        }

        int copyFile (int fromDir, const char* fromName, int toDir, const char* toName)
        {
            // Should a pipe have taken the file's place, the check below refuses it.
            const int in = openForReading (fromDir, fromName);
            if (in < 0)
                return errno;

            struct stat st;
            const int statError = fstat (in, &st) != 0 ? errno : (S_ISREG (st.st_mode) ? 0 : EOPNOTSUPP);
            if (statError != 0)
            {
                close (in);
                return statError;
            }

            // A large file is read from start to end: the system may read further ahead.
            if (st.st_size >= sequentialReadFrom)
                posix_fadvise (in, 0, 0, POSIX_FADV_SEQUENTIAL);

            const mode_t mode = st.st_mode & 07777;
            const int out = openat (toDir, toName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777);
            if (out < 0)
            {
                const int error = errno;
                close (in);
                return error;
            }

            int error = copyContent (in, out, st.st_size);

            if (error == 0 && creationMayAlterMode (mode) && fchmod (out, mode) != 0)
                error = errno;

            // Set before close: closing does not touch the time, and the open descriptor
            // saves a path lookup.
            const struct timespec times[2] = { st.st_atim, st.st_mtim };
            if (error == 0 && futimens (out, times) != 0)
                error = errno;

            if (close (out) != 0 && error == 0)
                error = errno;
            close (in);
            return error;
        }

        int copyContent (int in, int out, off_t size)
        {
            off_t copied = 0;
            bool kernelCopy = true;

            // Knowing the size spares the extra call that would only report the end; a file
            // that claims no size is read until it ends.
            while (copied < size || size == 0)
            {
                if (stopRequested())
                    return ECANCELED;

                ssize_t n = -1;
                if (kernelCopy)
                {
                    n = copy_file_range (in, nullptr, out, nullptr, chunkBytes, 0);
                    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL))
                    {
                        // Both offsets moved only by what was copied, so plain reads go on from there.
                        kernelCopy = false;
                        continue;
                    }
                }
                else
                {
                    n = copyChunkThroughBuffer (in, out);
                }

                if (n < 0)
                    return errno;
                if (n == 0)
                    break;
                copied += n;
            }
            return 0;
        }

        static ssize_t copyChunkThroughBuffer (int in, int out)
        {
            static thread_local std::vector<char> buffer (fallbackBufferBytes);
            size_t total = 0;

            while (total < chunkBytes)
            {
                const ssize_t got = read (in, buffer.data(), buffer.size());
                if (got < 0)
                {
                    if (errno == EINTR)
                        continue;
                    return -1;
                }
                if (got == 0)
                    break;

                for (ssize_t written = 0; written < got;)
                {
                    const ssize_t n = write (out, buffer.data() + written, (size_t) (got - written));
                    if (n < 0)
                    {
                        if (errno == EINTR)
                            continue;
                        return -1;
                    }
                    written += n;
                }
                total += (size_t) got;
            }
            return (ssize_t) total;
        }

        static int copyLink (int fromDir, const char* fromName, const struct stat& st, int toDir, const char* toName)
        {
            std::vector<char> destination ((size_t) st.st_size + 1);
            const ssize_t length = readlinkat (fromDir, fromName, destination.data(), destination.size());
            if (length < 0)
                return errno;
            if ((size_t) length >= destination.size())
                return ENAMETOOLONG; // the link changed under us
            destination[(size_t) length] = 0;

            if (symlinkat (destination.data(), toDir, toName) != 0)
                return errno;

            const struct timespec times[2] = { st.st_atim, st.st_mtim };
            if (utimensat (toDir, toName, times, AT_SYMLINK_NOFOLLOW) != 0)
                return errno;
            return 0;
        }

        int copyFolder (int fromDir, const char* fromName, int toDir, const char* toName)
        {
            FolderListing listing (openat (fromDir, fromName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (! listing.isOpen())
                return listing.error();

            // Private while it fills, so nobody sees or changes a half-made bundle; a read-only
            // source folder still lets us write its copy. Its own mode is set at the end.
            if (mkdirat (toDir, toName, 0700) != 0)
                return errno;

            const int to = openat (toDir, toName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (to < 0)
                return errno;

            struct stat madeStat;
            if (targetInode == 0 && fstat (to, &madeStat) == 0)
            {
                targetDevice = madeStat.st_dev;
                targetInode = madeStat.st_ino;
            }

            int error = copyFolderContent (listing, to);
            if (error == 0)
                error = takeFolderModeAndTimes (listing.descriptor(), to);

            close (to);
            return error;
        }

        static int takeFolderModeAndTimes (int from, int to)
        {
            struct stat st;
            if (fstat (from, &st) != 0 || fchmod (to, st.st_mode & 07777) != 0)
                return errno;

            // Last of all: writing the content would have moved the folder's time again.
            const struct timespec times[2] = { st.st_atim, st.st_mtim };
            return futimens (to, times) != 0 ? errno : 0;
        }

        int copyFolderContent (FolderListing& listing, int to)
        {
            const int from = listing.descriptor();

            while (const dirent* entry = listing.next())
            {
                const char* name = entry->d_name;

                if (stopRequested())
                    return ECANCELED;

                int error = 0;
                if (entry->d_type == DT_REG)
                {
                    error = copyFile (from, name, to, name);
                }
                else
                {
                    struct stat st;
                    if (fstatat (from, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                        return errno;

                    if (isFolder (st) && st.st_dev == targetDevice && st.st_ino == targetInode)
                        continue; // the copy is being made inside its own source

                    error = copyItem (from, name, st, to, name);
                }

                if (error != 0)
                    return error;
            }
            return listing.error();
        }
    };

    int removeAt (int folder, const char* name);

    /** Removes everything in the folder `folder` (a descriptor it takes over). */
    int removeFolderContent (int folder)
    {
        FolderListing listing (folder);
        if (! listing.isOpen())
            return listing.error();

        int firstError = 0;
        while (const dirent* entry = listing.next())
            if (const int error = removeAt (listing.descriptor(), entry->d_name); error != 0 && firstError == 0)
                firstError = error;
        return firstError;
    }

    bool isEmptyFolderAt (int folder, const char* name)
    {
        FolderListing listing (openat (folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        return listing.isOpen() && listing.next() == nullptr;
    }

    /** Removes the item `name` in `folder` and, for a folder, everything in it; links are
        removed, never followed. A read-only folder (a copied bundle may have one) is first
        opened up, so that its content can go. */
    int removeAt (int folder, const char* name)
    {
        struct stat st;
        if (fstatat (folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? 0 : errno;

        if (! isFolder (st))
            return unlinkat (folder, name, 0) == 0 ? 0 : errno;

        const int sub = openat (folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0)
            return errno;
        if ((st.st_mode & S_IRWXU) != S_IRWXU)
            fchmod (sub, st.st_mode | S_IRWXU);

        const int error = removeFolderContent (sub);
        if (unlinkat (folder, name, AT_REMOVEDIR) != 0)
            return error != 0 ? error : errno;
        return 0;
    }

    pid_t thisProcess()
    {
        static const pid_t pid = getpid();
        return pid;
    }

    /** A name that nothing else in the folder uses, recognisable as ours and as this
        process's, for an item `name` in the folder `folderPath`. The entry's name is shortened
        (never inside a letter) so that the whole stays within the name limit, and the
        temporary item's path within the path limit whenever the target's own path is. Empty
        when the folder's path leaves no room for such a name. */
    std::string temporaryName (std::string_view folderPath, std::string_view name)
    {
        static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::string suffix = "-" + std::to_string (thisProcess()) + "-";
        auto& random = juce::Random::getSystemRandom();
        for (int i = 0; i < 6; ++i)
            suffix += alphabet[random.nextInt ((int) sizeof (alphabet) - 1)];

        constexpr long longestNamePart = 200; // NAME_MAX is 255 bytes; the rest is prefix, pid, suffix
        const long fixedPart = (long) std::strlen (ItemCopier::temporaryPrefix) + (long) suffix.size();
        const long folderPart = (long) folderPath.size() + 1;
        const long room = std::min (longestNamePart, (long) PATH_MAX - 1 - folderPart - fixedPart);
        if (room < 0)
            return {};

        std::string shortened (name);
        if (shortened.size() > (size_t) room)
        {
            auto cut = (size_t) room;
            while (cut > 0 && (shortened[cut] & 0xc0) == 0x80) // a UTF-8 continuation byte: still inside a letter
                --cut;
            shortened.resize (cut);
        }
        return ItemCopier::temporaryPrefix + shortened + suffix;
    }

    /** The process that made a temporary item, from the "-<pid>-<suffix>" its name ends with;
        0 when the name is not one of ours. */
    pid_t creatorOfTemporaryItem (const char* name)
    {
        const std::string text (name);
        const std::string prefix (ItemCopier::temporaryPrefix);
        if (text.compare (0, prefix.size(), prefix) != 0)
            return 0;

        const auto lastDash = text.rfind ('-');
        if (lastDash == std::string::npos || lastDash < prefix.size() || text.size() - lastDash != 7)
            return 0;
        const auto pidDash = text.rfind ('-', lastDash - 1);
        if (pidDash == std::string::npos || pidDash < prefix.size() || pidDash + 1 == lastDash)
            return 0;

        long pid = 0;
        for (auto i = pidDash + 1; i < lastDash; ++i)
        {
            if (text[i] < '0' || text[i] > '9' || pid > 100000000L)
                return 0;
            pid = pid * 10 + (text[i] - '0');
        }
        return (pid_t) pid;
    }

    ItemCopier::ItemState stateFrom (const struct stat& st)
    {
        return { (juce::int64) st.st_mtim.tv_sec, (juce::uint64) st.st_dev, (juce::uint64) st.st_ino, st };
    }

    bool processIsGone (pid_t pid)
    {
        return pid != thisProcess() && kill (pid, 0) != 0 && errno == ESRCH;
    }

    // Larger files are simply copied again: comparing reads both, which stops paying off
    // once the files are no longer small.
    constexpr off_t largestFileCompared = 1024 * 1024;

    /** Compares the first `size` bytes of two files (both known to be that long). */
    bool sameContent (int a, int b, off_t size)
    {
        static thread_local std::vector<char> bufferA (64 * 1024), bufferB (64 * 1024);
        for (off_t left = size; left > 0;)
        {
            const auto wanted = (size_t) std::min<off_t> (left, (off_t) bufferA.size());
            const ssize_t gotA = read (a, bufferA.data(), wanted);
            const ssize_t gotB = read (b, bufferB.data(), wanted);
            if (gotA <= 0 || gotA != gotB || std::memcmp (bufferA.data(), bufferB.data(), (size_t) gotA) != 0)
                return false;
            left -= gotA;
        }
        return true;
    }

    /** True when the plain file `target` is what copying `source` over it would make. */
    bool looksLikeCopy (const struct stat& source, const struct stat& target)
    {
        return S_ISREG (source.st_mode) && S_ISREG (target.st_mode)
            && source.st_size == target.st_size && source.st_size <= largestFileCompared
            && (source.st_mode & 07777) == (target.st_mode & 07777)
            && source.st_mtim.tv_sec == target.st_mtim.tv_sec && source.st_mtim.tv_nsec == target.st_mtim.tv_nsec
            && target.st_uid == geteuid() && target.st_nlink == 1;
    }

    /** True when the plain file `target` already is what copying `source` over it would
        make: same size, modification time, permission bits and bytes, owned by this user,
        and not shared through another hard link. */
    bool isExactCopy (int fromFolder, const char* sourceName, const struct stat& source,
                      int toFolder, const char* targetName, const struct stat& target)
    {
        if (! looksLikeCopy (source, target))
            return false;

        const int in = openForReading (fromFolder, sourceName);
        if (in < 0)
            return false;
        const int out = openForReading (toFolder, targetName);
        if (out < 0)
        {
            close (in);
            return false;
        }

        // The very items that were looked at, and still alike now that they are open.
        struct stat opened, openedTarget;
        const bool same = fstat (in, &opened) == 0 && fstat (out, &openedTarget) == 0
                          && sameItem (opened, source) && sameItem (openedTarget, target)
                          && looksLikeCopy (opened, openedTarget)
                          && sameContent (in, out, opened.st_size);
        close (out);
        close (in);
        return same;
    }

    /** True for the errors that say a folder is simply not there. */
    bool isMissing (int error)
    {
        return error == ENOENT || error == ENOTDIR;
    }

    std::string pathIn (std::string_view folder, std::string_view name)
    {
        std::string path (folder);
        if (path.empty() || path.back() != '/')
            path += '/';
        path += name;
        return path;
    }

    /** A juce::File's path as a folder's path and the plain name in it. */
    struct SplitPath
    {
        std::string folder, name;

        explicit SplitPath (const juce::File& item)
            : folder (pathOf (item.getParentDirectory())), name (item.getFileName().toStdString()) {}

        ItemCopier::Place place() const { return { folder, name }; }
    };

    int createFolderPath (const std::string& path)
    {
        if (mkdir (path.c_str(), 0777) == 0)
            return 0;

        int error = errno;
        const auto slash = path.find_last_of ('/');
        if (error == ENOENT && slash != std::string::npos && slash > 0)
        {
            if (const int parentError = createFolderPath (path.substr (0, slash)); parentError != 0)
                return parentError;
            if (mkdir (path.c_str(), 0777) == 0)
                return 0;
            error = errno;
        }

        if (error == EEXIST)
        {
            struct stat st;
            if (stat (path.c_str(), &st) == 0 && isFolder (st))
                return 0;
            error = ENOTDIR;
        }
        return error;
    }
}

//==============================================================================
ItemCopier::FolderHandle::FolderHandle (FolderHandle&& other) noexcept
    : descriptor (other.descriptor), ownsDescriptor (other.ownsDescriptor)
{
    other.ownsDescriptor = false;
}

ItemCopier::FolderHandle::~FolderHandle()
{
    if (ownsDescriptor && descriptor >= 0)
        close (descriptor);
}

//==============================================================================
ItemCopier::ItemCopier (StopCheck stopCheck) : shouldStop (std::move (stopCheck)) {}

ItemCopier::~ItemCopier()
{
    closeOpenFolders();
}

void ItemCopier::keepFoldersOpen (bool shouldKeep)
{
    keepFolders = shouldKeep;
    if (! shouldKeep)
        closeOpenFolders();
}

void ItemCopier::closeOpenFolders()
{
    for (auto& open : openFolders)
    {
        if (open.descriptor >= 0)
            close (open.descriptor);
        open = {};
    }
}

ItemCopier::FolderHandle ItemCopier::openFolder (std::string_view folder)
{
    if (keepFolders)
    {
        for (auto& open : openFolders)
        {
            if (open.descriptor >= 0 && open.path == folder)
            {
                open.lastUse = ++folderUses;
                return { open.descriptor, false };
            }
        }
    }

    const std::string path (folder.empty() ? std::string_view ("/") : folder);
    // Only a handle to the folder: items are reached through it, which needs no right to
    // list the folder (a drop-box folder may not grant one).
    const int fd = open (path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ! keepFolders)
        return { fd, true };

    // The least recently used slot gives way.
    auto* slot = &openFolders[0];
    for (auto& open : openFolders)
        if (open.lastUse < slot->lastUse)
            slot = &open;
    if (slot->descriptor >= 0)
        close (slot->descriptor);
    *slot = { std::string (folder), fd, ++folderUses };
    return { fd, false };
}

bool ItemCopier::folderExists (std::string_view folder)
{
    if (openFolder (folder).get() >= 0)
        return true;

    // A folder that could not be opened (no descriptor left, say) may still be there.
    struct stat st;
    return ! isMissing (errno) && stat (std::string (folder).c_str(), &st) == 0 && isFolder (st);
}

std::optional<ItemCopier::ItemState> ItemCopier::stateAt (Place place)
{
    const auto folder = openFolder (place.folder);
    struct stat st;

    if (folder.get() < 0)
    {
        // As above: the item is then looked up by its whole path.
        if (isMissing (errno) || lstat (pathIn (place.folder, place.name).c_str(), &st) != 0)
            return std::nullopt;
        return stateFrom (st);
    }

    const std::string name (place.name);
    if (fstatat (folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return stateFrom (st);
}

juce::Result ItemCopier::copyItem (const juce::File& source, const juce::File& target) const
{
    const auto from = pathOf (source), to = pathOf (target);

    struct stat sourceStat, targetStat;
    if (lstat (from.c_str(), &sourceStat) != 0)
        return failure (errno);
    if (lstat (to.c_str(), &targetStat) == 0 && sameItem (sourceStat, targetStat))
        return juce::Result::ok();

    Copy copy { shouldStop };
    if (const int error = copy.copyItem (AT_FDCWD, from.c_str(), sourceStat, AT_FDCWD, to.c_str()); error != 0)
        return failure (error);
    return juce::Result::ok();
}

juce::Result ItemCopier::replaceItem (const juce::File& source, const juce::File& target, FolderAtTarget folderAtTarget)
{
    struct stat sourceStat;
    if (lstat (pathOf (source).c_str(), &sourceStat) != 0)
        return failure (errno);

    const SplitPath from (source), to (target);
    return replaceItemAt (from.place(), to.place(), folderAtTarget, stateFrom (sourceStat), stateAt (to.place()));
}

juce::Result ItemCopier::replaceItemAt (Place source, Place target, FolderAtTarget folderAtTarget,
                                        const std::optional<ItemState>& knownSourceState,
                                        const std::optional<ItemState>& targetState,
                                        bool sourceListedAsFile)
{
    const std::string sourceName (source.name), targetName (target.name);

    const auto from = openFolder (source.folder);
    if (from.get() < 0)
        return failure (errno);
    const auto to = openFolder (target.folder);
    if (to.get() < 0)
        return failure (errno);

    auto sourceState = knownSourceState;
    if (! sourceState.has_value() && (targetState.has_value() || ! sourceListedAsFile))
    {
        struct stat st;
        if (fstatat (from.get(), sourceName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return failure (errno);
        sourceState = stateFrom (st);
    }

    const bool targetExists = targetState.has_value();
    if (targetExists && sourceState->isSameItemAs (*targetState))
        return juce::Result::ok();

    const bool targetIsFolder = targetExists && isFolder (targetState->status);
    if (targetIsFolder && folderAtTarget == FolderAtTarget::keepUnlessEmpty && ! isEmptyFolderAt (to.get(), targetName.c_str()))
        return failure (ENOTEMPTY);

    // A target the system cannot name (its path is longer than PATH_MAX allows) fails at once,
    // before a whole copy is made that could never be put in place.
    const auto temporary = temporaryName (target.folder, targetName);
    const auto targetPathLength = target.folder.size() + (target.folder.empty() || target.folder.back() != '/') + targetName.size();
    if (targetPathLength > (size_t) PATH_MAX - 1 || temporary.empty())
        return failure (ENAMETOOLONG);

    if (targetExists && isExactCopy (from.get(), sourceName.c_str(), sourceState->status,
                                     to.get(), targetName.c_str(), targetState->status))
        return juce::Result::ok();

    removeLeftoversOnce (target.folder, to.get());

    Copy copy { shouldStop };
    const int copyError = sourceState.has_value()
                            ? copy.copyItem (from.get(), sourceName.c_str(), sourceState->status, to.get(), temporary.c_str())
                            : copy.copyFile (from.get(), sourceName.c_str(), to.get(), temporary.c_str());
    if (copyError != 0)
    {
        removeAt (to.get(), temporary.c_str());
        return failure (copyError);
    }

    const int dir = to.get();
    int error = 0;
    bool oldItemAtTemporary = false; // after a swap, until removed

    if (! targetExists || (! targetIsFolder && ! isFolder (sourceState->status)))
    {
        // One rename puts the new item in place; a link at the target is replaced, not followed.
        if (renameat (dir, temporary.c_str(), dir, targetName.c_str()) != 0)
        {
            error = errno;

            // Another installer may have put the same bundle in place since we looked: it is
            // replaced like any bundle found there.
            if ((error == ENOTEMPTY || error == EEXIST) && folderAtTarget == FolderAtTarget::replace
                && renameat2 (dir, temporary.c_str(), dir, targetName.c_str(), RENAME_EXCHANGE) == 0)
            {
                error = 0;
                oldItemAtTemporary = true;
            }
        }
    }
    else if (folderAtTarget == FolderAtTarget::keepUnlessEmpty)
    {
        if (unlinkat (dir, targetName.c_str(), AT_REMOVEDIR) != 0 || renameat (dir, temporary.c_str(), dir, targetName.c_str()) != 0)
            error = errno;
    }
    else if (renameat2 (dir, temporary.c_str(), dir, targetName.c_str(), RENAME_EXCHANGE) == 0)
    {
        oldItemAtTemporary = true;
    }
    else if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
    {
        error = errno;
    }
    else
    {
        // Swapping is not known to every file system; then the old item steps aside first.
        const auto aside = temporaryName (target.folder, targetName);
        if (renameat (dir, targetName.c_str(), dir, aside.c_str()) != 0)
        {
            error = errno;
        }
        else if (renameat (dir, temporary.c_str(), dir, targetName.c_str()) != 0)
        {
            error = errno;
            renameat (dir, aside.c_str(), dir, targetName.c_str());
        }
        else
        {
            removeAt (dir, aside.c_str());
        }
    }

    // A failure to remove leaves the item to be found as a leftover by the next install.
    if (error != 0 || oldItemAtTemporary)
        removeAt (dir, temporary.c_str());

    // A folder that was open here may have been the one replaced.
    if (targetIsFolder || oldItemAtTemporary)
        closeOpenFolders();

    return error == 0 ? juce::Result::ok() : failure (error);
}

juce::Result ItemCopier::createFolder (const juce::File& folder)
{
    const int error = createFolderPath (pathOf (folder));
    return error == 0 ? juce::Result::ok() : failure (error);
}

juce::Result ItemCopier::removeItem (const juce::File& item)
{
    const int error = removeAt (AT_FDCWD, pathOf (item).c_str());
    return error == 0 ? juce::Result::ok() : failure (error);
}

void ItemCopier::removeLeftoversOnce (std::string_view folderPath, int folder)
{
    // Once per folder and run: a data folder may hold thousands of files, and listing it
    // again for each of them would make the install quadratic.
    if (folderPath == lastFolderCleaned)
        return;
    lastFolderCleaned = folderPath;
    if (! foldersCleaned.insert (lastFolderCleaned).second)
        return;

    std::vector<std::string> leftovers;
    {
        FolderListing listing (openat (folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        while (const dirent* entry = listing.next())
            if (const auto pid = creatorOfTemporaryItem (entry->d_name); pid > 0 && processIsGone (pid))
                leftovers.emplace_back (entry->d_name);
    }

    for (auto& name : leftovers)
        removeAt (folder, name.c_str());
}
