#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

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

    /** The item's state, or nothing when there is no item of that name. */
    static std::optional<ItemState> stateOf (const juce::File& item);

    /** replaceItem for a caller that has just taken both items' states with stateOf (the
        target's empty when it was missing): they are used instead of being looked up again. */
    juce::Result replaceItem (const juce::File& source, const juce::File& target, FolderAtTarget,
                              const ItemState& sourceState, const std::optional<ItemState>& targetState);

    /** Every temporary item starts with this, so a leftover is recognisable at a glance. */
    static constexpr const char* temporaryPrefix = ".orvalo-partial-";

private:
    void removeLeftoversOnce (const juce::File& folder);

    StopCheck shouldStop;
    std::set<std::string> foldersCleaned;

    JUCE_DECLARE_NON_COPYABLE (ItemCopier)
};
