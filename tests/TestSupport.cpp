/*
 * Shared helpers for the tests. They provide temporary folders that delete themselves, file
 * writers that set exact bytes, permission bits and timestamps, simulated mouse clicks and message
 * pumping, and an answerer for modal boxes. They also provide table-driven checks of a page's
 * children, label and text-area looks and rendered pixels, the expected bytes of property lists,
 * and the install fixture. InstallTest builds on TempFolder: its three folders are member values
 * derived from the temporary folder, SetUp creates them, and makeWorker points a fresh worker at
 * them. Most checks report through EXPECT macros, so a mismatch fails the running test but lets it
 * go on.
 */
#include "TestSupport.h"

#include "install/ItemCopier.h"
#include "install/ThreadWithProgressWindowEx.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// mkdtemp replaces the six trailing X characters and creates the folder in the same call. If that
// fails, a std::runtime_error carrying the errno text is thrown.
TempFolder::TempFolder()
{
    // Made and named in one step: the test processes run side by side, and a name that is
    // only checked to be free could be taken by two of them at once.
    const auto parent = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // mkdtemp needs the parent directory to exist already.
    parent.createDirectory();
    // The std::string's buffer is rewritten in place by mkdtemp, so the X characters must stay at
    // the very end of the pattern.
    auto pattern = pathOf (parent.getChildFile ("orvalo-test-XXXXXX"));
    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot make a test folder: " + std::string (std::strerror (errno)));
    // pattern now holds the chosen name; it is read back as UTF-8 so non-ASCII temporary paths
    // survive.
    folder = juce::File (juce::String::fromUTF8 (pattern.c_str()));
}

// Restoring permissions is best-effort: if chmod cannot be started, deletion is still tried.
// Otherwise the destructor waits at most ten seconds for chmod.
TempFolder::~TempFolder()
{
    // Permission tests may have taken write access away; give it back so everything goes.
    juce::ChildProcess chmod;
    if (chmod.start (juce::StringArray { "chmod", "-R", "u+rwx", folder.getFullPathName() }))
        chmod.waitForProcessToFinish (10000);
    folder.deleteRecursively();
}

// relativePath is resolved below the folder. The text is written as UTF-8 with no header bytes,
// and the null line-feed argument leaves line ends as given.
juce::File TempFolder::write (const juce::String& relativePath, const juce::String& text) const
{
    auto file = folder.getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text, false, false, nullptr);
    return file;
}

std::string pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

void setTime (const juce::File& item, time_t seconds, long nanoseconds)
{
    // utimensat takes the access time first and the modification time second; both get the same
    // value, to the nanosecond.
    const struct timespec times[2] = { { seconds, nanoseconds }, { seconds, nanoseconds } };
    // ASSERT here returns only from setTime; the calling test goes on running but is marked
    // failed.
    ASSERT_EQ (utimensat (AT_FDCWD, pathOf (item).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << pathOf (item);
}

juce::File makeFile (const juce::File& file, const std::string& bytes, time_t seconds, long nanoseconds)
{
    file.getParentDirectory().createDirectory();
    // O_TRUNC empties an existing file. Mode 0644 applies only to a newly created file and can
    // still be narrowed by the umask, which is why makeFileWithMode calls chmod afterwards.
    const int fd = open (pathOf (file).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE (fd, 0) << pathOf (file) << ": " << std::strerror (errno);
    // On a failed open the write is skipped, but setTime still runs on the path below.
    if (fd >= 0)
    {
        // One write call; a short write counts as a failure rather than being retried.
        EXPECT_EQ (write (fd, bytes.data(), bytes.size()), (ssize_t) bytes.size());
        close (fd);
    }
    // Dated only after writing, because the write itself would move the modification time.
    setTime (file, seconds, nanoseconds);
    return file;
}

std::string readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    // A missing or unreadable file gives an empty string, exactly as an empty file does.
    if (! file.loadFileAsData (block))
        return {};
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

void writeBytes (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    // replaceWithData() deletes the file when given no bytes.
    if (bytes.empty())
    {
        // Deleting and then creating leaves an existing empty file, which is the result a
        // zero-length write should have.
        file.deleteFile();
        file.create();
        return;
    }
    file.replaceWithData (bytes.data(), bytes.size());
}

void clickAt (juce::Component& component, juce::Point<int> position)
{
    auto* peer = component.getPeer();
    // A component that is not on the desktop has no peer to deliver events to, so the click is
    // reported as a failure and dropped.
    if (peer == nullptr)
    {
        ADD_FAILURE() << "component is not on the desktop";
        return;
    }

    // Converts from component coordinates to the peer's own coordinates by way of the global
    // screen position, because handleMouseEvent expects peer-relative floats.
    const auto where = peer->globalToLocal (component.localPointToGlobal (position).toFloat());
    const auto time = juce::Time::currentTimeMillis();
    using Source = juce::MouseInputSource::InputSourceType;
    // Press with the left button, then release 50 ms later at the same point; JUCE turns this pair
    // of events into a click.
    peer->handleMouseEvent (Source::mouse, where, juce::ModifierKeys::leftButtonModifier,
                            juce::MouseInputSource::defaultPressure, 0.0f, time);
    peer->handleMouseEvent (Source::mouse, where, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, 0.0f, time + 50);
    // The click's handlers may post messages, so the loop runs for 100 ms before returning.
    pumpMessages (100);
}

void pumpMessages (int milliseconds)
{
    // Blocks for roughly the given time while it dispatches queued messages and timers.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

ModalAnswerer::ModalAnswerer (int resultToGive, juce::String nameToAnswer,
                              std::function<void (juce::Component&)> callback)
    : result (resultToGive), onlyNamed (std::move (nameToAnswer)), whileShown (std::move (callback))
{
    // Polls every 20 ms. The answerer acts only when the message loop runs, so the code that opens
    // the box must pump messages or wait modally.
    startTimer (20);
}

ModalAnswerer::~ModalAnswerer()
{
    stopTimer();
}

void ModalAnswerer::timerCallback()
{
    // Index 0 is the topmost modal component; boxes beneath it are answered only once it has gone.
    auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    if (modal == nullptr || (onlyNamed.isNotEmpty() && modal->getName() != onlyNamed))
        return;
    // With peekOnly, only the first matching box is recorded; later timer ticks leave everything
    // alone.
    if (result == peekOnly && answered > 0)
        return;

    // Each answered box overwrites the name, message and icon. buttons is only ever added to, so
    // it gathers the buttons of every box answered.
    seen.shown = true;
    seen.componentName = modal->getName();

    if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal))
    {
        // AlertWindow has no getter for its message; it keeps "title. message" as its
        // accessibility description.
        seen.message = alert->getDescription().fromFirstOccurrenceOf (alert->getName() + ". ", false, false);
        seen.icon = alert->getAlertType();
        // Only TextButton children count, in child order.
        for (auto* child : alert->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child))
                seen.buttons.add (b->getButtonText());
    }

    // The callback runs while the box is still modal and open, so it can inspect or click the live
    // component.
    if (whileShown)
        whileShown (*modal);

    ++answered;
    // exitModalState hands result to the box's callback, which JUCE delivers as the box closes.
    if (result != peekOnly)
        modal->exitModalState (result);
}

void expectChildren (juce::Component& page, const std::vector<ChildSpec>& table)
{
    // index is the expected z-order position: the table's first entry must be child 0.
    int index = 0;
    for (const auto& spec : table)
    {
        SCOPED_TRACE (spec.componentName);
        // A null entry ends the whole check here, skipping the later entries and the final count.
        ASSERT_NE (spec.component, nullptr);
        EXPECT_EQ (page.getIndexOfChildComponent (spec.component), index++);
        EXPECT_EQ (spec.component->getName(), juce::String (spec.componentName));
        EXPECT_EQ (spec.component->getBounds(), spec.bounds);
        EXPECT_TRUE (spec.component->isVisible());

        juce::String text;
        // Components of any other kind are checked against an empty text, so their table entry
        // must give "".
        if (auto* label = dynamic_cast<juce::Label*> (spec.component))
            text = label->getText();
        else if (auto* button = dynamic_cast<juce::Button*> (spec.component))
            text = button->getButtonText();
        else if (auto* editor = dynamic_cast<juce::TextEditor*> (spec.component))
            text = editor->getText();
        EXPECT_EQ (text, juce::String::fromUTF8 (spec.text));

        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (spec.component))
        {
            EXPECT_EQ (client->getTooltip(), juce::String (spec.tooltip));
        }
    }
    // Checked last, so that children the table leaves out are caught.
    EXPECT_EQ (page.getNumChildComponents(), static_cast<int> (table.size()));
}

void expectLabelLook (const juce::Label& label, juce::Justification justification, bool editable)
{
    SCOPED_TRACE (label.getName());
    EXPECT_EQ (label.getFont(), juce::Font (15.0f, juce::Font::plain));
    EXPECT_EQ (label.getJustificationType().getFlags(), justification.getFlags());
    EXPECT_EQ (label.isEditableOnSingleClick(), editable);
    EXPECT_EQ (label.isEditableOnDoubleClick(), editable);
    EXPECT_FALSE (label.doesLossOfFocusDiscardChanges());
    EXPECT_EQ (label.findColour (juce::TextEditor::textColourId), juce::Colours::black);
    // The in-place editor of an editable label must show black text on a fully transparent
    // background.
    EXPECT_EQ (label.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0x00000000));
}

void expectReadOnlyText (const juce::TextEditor& box, juce::Colour background)
{
    SCOPED_TRACE (box.getName());
    EXPECT_TRUE (box.isMultiLine());
    EXPECT_TRUE (box.isReadOnly());
    EXPECT_TRUE (box.areScrollbarsShown());
    EXPECT_FALSE (box.isCaretVisible());
    EXPECT_FALSE (box.isPopupMenuEnabled());
    // A password character of 0 means the text is shown as typed.
    EXPECT_EQ (box.getPasswordCharacter(), 0u);
    EXPECT_EQ (box.findColour (juce::TextEditor::backgroundColourId), background);
    EXPECT_EQ (box.findColour (juce::TextEditor::shadowColourId), juce::Colour (0x00000000));
}

juce::Colour overWhite (std::initializer_list<juce::Colour> layers)
{
    // Layers are painted in list order over opaque white. Example: black at 50% alpha gives mid
    // grey, and a later layer covers the earlier ones.
    auto colour = juce::Colours::white;
    for (auto layer : layers)
        colour = colour.overlaidWith (layer);
    return colour;
}

void expectPixels (juce::Component& page, const std::vector<PixelSpec>& table)
{
    // A fixed size makes the pixel coordinates in every table refer to the same layout; resizing
    // the page also lays it out again.
    page.setBounds (0, 0, 600, 520);
    // true paints the children too, and scale 1 keeps one pixel per coordinate.
    const auto picture = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);

    for (const auto& spec : table)
    {
        const auto seen = picture.getPixelAt (spec.x, spec.y);
        // Each channel may differ by at most 2 to allow for rounding in blending. Alpha is not
        // compared.
        const auto close = [] (juce::uint8 a, juce::uint8 b) { return std::abs (int (a) - int (b)) <= 2; };
        EXPECT_TRUE (close (seen.getRed(), spec.colour.getRed()) && close (seen.getGreen(), spec.colour.getGreen())
                     && close (seen.getBlue(), spec.colour.getBlue()))
            << "at " << spec.x << "," << spec.y << ": " << seen.toDisplayString (false) << " instead of "
            << spec.colour.toDisplayString (false);
    }
}

// The CRLF line ends are part of the bytes the store writes and must match exactly.
const std::string plistDeclarations =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "\r\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\r\n";

juce::File makeFileWithMode (const juce::File& file, const std::string& bytes, mode_t mode, time_t seconds, long nanoseconds)
{
    makeFile (file, bytes, seconds, nanoseconds);
    // Sets the exact bits regardless of the umask that applied when makeFile created the file.
    chmod (pathOf (file).c_str(), mode);
    return file;
}

std::string plistOfStrings (std::initializer_list<std::pair<juce::String, juce::String>> entries)
{
    // Keys and values go in verbatim, without XML escaping. Example: {"a","b"} gives the
    // declarations, then "<dict>\r\n  <key>a</key>\r\n  <string>b</string>\r\n</dict>\r\n".
    auto bytes = plistDeclarations + "<dict>\r\n";
    for (const auto& [name, value] : entries)
        bytes += "  <key>" + name.toStdString() + "</key>\r\n  <string>" + value.toStdString() + "</string>\r\n";
    return bytes + "</dict>\r\n";
}

juce::StringArray temporaryItemsBelow (const juce::File& folder)
{
    juce::StringArray found;
    // The search is recursive and lists both files and folders whose names begin with the copier's
    // prefix. It does not descend through links, so a link loop below the folder cannot trap the
    // walk.
    for (const auto& item : folder.findChildFiles (juce::File::findFilesAndDirectories, true,
                                                   juce::String (ItemCopier::temporaryPrefix) + "*",
                                                   juce::File::FollowSymlinks::no))
        found.add (item.getFullPathName());
    return found;
}

void InstallTest::SetUp()
{
    // temp is declared before these members, so it exists when they are initialised; SetUp only
    // creates the three folders.
    for (const auto& folder : { source, pluginsFolder, dataFolder })
        folder.createDirectory();
}

std::unique_ptr<ThreadWithProgressWindowEx> InstallTest::makeWorker() const
{
    // The three paths are copied as strings at call time, so later changes to the fixture's
    // members do not reach this worker.
    auto worker = std::make_unique<ThreadWithProgressWindowEx> (nullptr);
    worker->sourcePath = source.getFullPathName();
    worker->pluginsPath = pluginsFolder.getFullPathName();
    worker->dataPath = dataFolder.getFullPathName();
    return worker;
}
