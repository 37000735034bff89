#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include <sys/stat.h>

/**
    The installer's copy layer: every change the install makes to the file system goes
    through here.

    An item is a file, a symbolic link or a folder. Copies keep the modification time of every
    item (folders included), the permission bits, and links as links; the content of a file is
    moved by the kernel where it can. A copy never lands half-written at its target: it is made
    under a hidden temporary name beside the target and renamed into place when complete.

    Failures come back as a failed juce::Result holding the operating system's text; nothing
    throws.
*/
class ItemCopier final
{
public:
    /** Asked between chunks of data and between the items of a folder; true abandons the copy. */
    using StopCheck = std::function<bool()>;

    /** What replaceItem does with a folder that stands where the copy is to go. */
    enum class FolderAtTarget
    {
        replace,            ///< the folder goes, whatever it holds (a plug-in bundle)
        keepUnlessEmpty     ///< only an empty folder gives way; otherwise the copy fails
    };

    explicit ItemCopier (StopCheck shouldStop = {});
    ~ItemCopier();

    /** Copies `source` (file, link or whole folder) to `target`, which must not exist yet.
        Copying an item onto itself succeeds and does nothing. On failure, what was already
        written at `target` is left for the caller to remove. */
    juce::Result copyItem (const juce::File& source, const juce::File& target) const;

    /** Puts a copy of `source` in the place of `target`, which may or may not exist.

        The copy is written beside the target under a hidden temporary name, then takes the
        target's place in one rename; an old folder is removed only after its replacement is
        in place. If the copy fails or is stopped, the temporary item is removed and the old
        target stays as it was. Before the first copy into a folder, temporary items that a
        killed install left there are removed. A target that is the source itself is left
        alone and counts as success. */
    juce::Result replaceItem (const juce::File& source, const juce::File& target, FolderAtTarget);

    /** Creates `folder` and every missing parent. */
    static juce::Result createFolder (const juce::File& folder);

    /** Removes an item and, for a folder, everything in it. Links are removed, never followed. */
    static juce::Result removeItem (const juce::File& item);

    /** What the install's rules look at: an item's identity and its own modification time
        (a link's own, not its target's), in whole seconds. */
    struct ItemState
    {
        juce::int64 modificationSeconds;
        juce::uint64 device, inode;
        struct stat status;     ///< the whole status record, as lstat gave it

        bool isSameItemAs (const ItemState& other) const noexcept
        {
            return device == other.device && inode == other.inode;
        }
    };

    //==============================================================================
    /** An item named by its folder's full path and a plain name in that folder (no separator,
        never "." or ".."): how an install reaches items, through the folder's descriptor. */
    struct Place
    {
        std::string_view folder;
        std::string_view name;
    };

    /** While on (an install run, which owns its folders for that time), folders opened for
        the items at Places stay open between calls, so that a run of items in one folder
        costs one folder lookup. Off by default: every call then opens and closes its own,
        and nothing can be reached through a folder that was moved or replaced since. */
    void keepFoldersOpen (bool shouldKeep);

    /** The state of the item at `place`; nothing when there is none (or no such folder). */
    std::optional<ItemState> stateAt (Place);

    /** True when `folder` (a full path) is a folder or a link to one. */
    bool folderExists (std::string_view folder);

    /** replaceItem for items at Places. `targetState` is what stateAt gave for the target just
        before; `sourceState` may be left out, and then the source is looked at when needed
        (never for a source that its folder's listing showed as a plain file and that has no
        target to compare with). A target that is already an exact copy of a plain file
        source (same size, modification time, permissions, owner, and bytes) is left as it
        is: the replacement would put the same thing in its place. */
    juce::Result replaceItemAt (Place source, Place target, FolderAtTarget,
                                const std::optional<ItemState>& sourceState,
                                const std::optional<ItemState>& targetState,
                                bool sourceListedAsFile = false);

    /** Every temporary item starts with this, so a leftover is recognisable at a glance. */
    static constexpr const char* temporaryPrefix = ".orvalo-partial-";

private:
    /** A folder's descriptor, closed on destruction unless the copier keeps it open. */
    class FolderHandle
    {
    public:
        FolderHandle (int fd, bool owned) noexcept : descriptor (fd), ownsDescriptor (owned) {}
        FolderHandle (FolderHandle&& other) noexcept;
        ~FolderHandle();

        int get() const noexcept { return descriptor; }

    private:
        int descriptor;
        bool ownsDescriptor;

        JUCE_DECLARE_NON_COPYABLE (FolderHandle)
    };

    /** -1 in the handle (errno set) when `folder` cannot be opened as a folder. */
    FolderHandle openFolder (std::string_view folder);
    void closeOpenFolders();
    void removeLeftoversOnce (std::string_view folderPath, int folder);

    struct OpenFolder
    {
        std::string path;
        int descriptor = -1;
        juce::uint64 lastUse = 0;
    };

    StopCheck shouldStop;
    bool keepFolders = false;
    std::array<OpenFolder, 4> openFolders;
    juce::uint64 folderUses = 0;
    std::string lastFolderCleaned;
    std::unordered_set<std::string> foldersCleaned;

    JUCE_DECLARE_NON_COPYABLE (ItemCopier)
};
