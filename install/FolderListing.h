#pragma once

#include <dirent.h>

/**
    The entries of one open folder, read with readdir, without "." and "..".

    It takes over a folder descriptor (as open or openat return it, -1 included, in which case
    the error of that call is kept) and closes it when done, whatever happens.
*/
class FolderListing final
{
public:
    explicit FolderListing (int folderDescriptor);
    ~FolderListing();

    /** False when the folder could not be opened or listed; error() says why. */
    bool isOpen() const noexcept { return listing != nullptr; }

    /** The folder's descriptor, for calls relative to it (valid while the listing is open). */
    int descriptor() const noexcept;

    /** The next entry; nullptr at the end or on a failure, which error() then tells apart. */
    const dirent* next();

    /** The system's error of opening the folder or of the read that ended the listing; 0 if none. */
    int error() const noexcept { return lastError; }

private:
    DIR* listing = nullptr;
    int lastError = 0;

    FolderListing (const FolderListing&) = delete;
    FolderListing& operator= (const FolderListing&) = delete;
};
