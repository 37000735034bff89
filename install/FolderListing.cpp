/*
 * Turns a folder descriptor into a DIR stream and reads its entries without the dot entries,
 * keeping the errno of any failed step.
 */
#include "install/FolderListing.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

FolderListing::FolderListing (int folderDescriptor)
{
    if (folderDescriptor < 0)
    {
        lastError = errno;
        return;
    }

    listing = fdopendir (folderDescriptor);
    if (listing == nullptr)
    {
        lastError = errno;
        // A failed fdopendir leaves the descriptor with this object; after a success, closedir
        // closes it.
        close (folderDescriptor);
    }
}

FolderListing::~FolderListing()
{
    if (listing != nullptr)
        closedir (listing);
}

int FolderListing::descriptor() const noexcept
{
    return listing != nullptr ? dirfd (listing) : -1;
}

const dirent* FolderListing::next()
{
    if (listing == nullptr)
        return nullptr;

    for (;;)
    {
        // readdir keeps errno unchanged at the end of the folder, so clearing it first leaves
        // lastError zero there.
        errno = 0;
        const dirent* entry = readdir (listing);
        if (entry == nullptr)
        {
            lastError = errno;
            return nullptr;
        }
        if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
            return entry;
    }
}
