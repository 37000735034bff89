#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <sys/types.h>

/** A fresh, empty folder for one test, removed again with everything in it. */
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();

    const juce::File& get() const noexcept { return folder; }
    juce::File operator/ (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

    /** Writes a file (creating its folders) and returns it. */
    juce::File write (const juce::String& relativePath, const juce::String& text) const;

private:
    juce::File folder;
    JUCE_DECLARE_NON_COPYABLE (TempFolder)
};

/** A fixed time for files that tests date themselves: 2024-01-01. */
constexpr time_t someTime = 1704067200;

std::string pathOf (const juce::File& file);

/** Sets an item's access and modification times (a link's own, not its target's). */
void setTime (const juce::File& item, time_t seconds, long nanoseconds = 0);

/** Writes a file with raw system calls (its name may hold any byte), creating its folders,
    and dates it. */
juce::File makeFile (const juce::File& file, const std::string& bytes, time_t seconds = someTime, long nanoseconds = 0);

/** makeFile, then gives the file these permission bits. */
juce::File makeFileWithMode (const juce::File& file, const std::string& bytes, mode_t mode, time_t seconds = someTime,
                             long nanoseconds = 0);

/** Makes `folder` the working folder while it lives; the previous one comes back after. */
class ScopedWorkingDirectory
{
public:
    explicit ScopedWorkingDirectory (const juce::File& folder) { folder.setAsCurrentWorkingDirectory(); }
    ~ScopedWorkingDirectory() { previous.setAsCurrentWorkingDirectory(); }

private:
    juce::File previous = juce::File::getCurrentWorkingDirectory();
    JUCE_DECLARE_NON_COPYABLE (ScopedWorkingDirectory)
};

/** Reads a whole file as raw bytes, so line ends and encodings can be compared exactly. */
std::string readBytes (const juce::File& file);

/** Writes raw bytes to a file, creating its folders. */
void writeBytes (const juce::File& file, const std::string& bytes);

/** A mouse click, as the window system would deliver it, at `position` in `component`
    (which must lie in a window on the desktop). */
void clickAt (juce::Component& component, juce::Point<int> position);

/** Lets the message loop run for a while (button clicks are delivered asynchronously). */
void pumpMessages (int milliseconds = 50);

/** What a modal box looked like when a test answered it. */
struct ModalSeen
{
    bool shown = false;
    juce::String componentName;     // an AlertWindow's title is its component name
    juce::String message;           // the text of an AlertWindow's message
    juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon;
    juce::StringArray buttons;
    bool exitButtonVisibleWhileShown = false;
};

/** Answers each modal component that appears (only those named `onlyNamed`, when given):
    records what it showed, runs `whileShown` (if any) and then closes it with `result`;
    with `peekOnly` as the result it only looks, once, and leaves the component open.
    Keep it alive while the code that opens the box runs. */
class ModalAnswerer : private juce::Timer
{
public:
    explicit ModalAnswerer (int result = 0, juce::String onlyNamed = {},
                            std::function<void (juce::Component&)> whileShown = {});
    ~ModalAnswerer() override;

    static constexpr int peekOnly = -1;

    ModalSeen seen;
    int answered = 0;

private:
    void timerCallback() override;
    int result;
    juce::String onlyNamed;
    std::function<void (juce::Component&)> whileShown;
};

/** One child of a page as the page must build it. */
struct ChildSpec
{
    juce::Component* component;
    const char* componentName;
    const char* text;           // label text, button text or editor text
    juce::Rectangle<int> bounds;
    const char* tooltip;
};

/** Checks a page's children against a table: names, texts, bounds, tooltips, and that they
    stack in the table's order. */
void expectChildren (juce::Component& page, const std::vector<ChildSpec>& table);

/** Checks that a label has the shared label look: font 15 plain, the justification,
    the editing flags, and black-on-transparent colours for its in-place editor. */
void expectLabelLook (const juce::Label& label, juce::Justification justification, bool editable);

/** Checks a read-only text area: multi-line, read-only, scroll bars, no caret, no pop-up menu,
    no password character, the background given and no shadow. */
void expectReadOnlyText (const juce::TextEditor& box, juce::Colour background);

/** A point of a page's picture and the colour that must be there. */
struct PixelSpec
{
    int x, y;
    juce::Colour colour;
};

/** Renders `page` at 600 by 520 and checks each point (within a small rounding tolerance). */
void expectPixels (juce::Component& page, const std::vector<PixelSpec>& table);

/** White with the given layers painted over it, in order. */
juce::Colour overWhite (std::initializer_list<juce::Colour> layers);

/** The declarations that open every property list the store writes. */
extern const std::string plistDeclarations;

/** The exact bytes the store writes for a list holding only these string entries. */
std::string plistOfStrings (std::initializer_list<std::pair<juce::String, juce::String>> entries);

/** The install's hidden temporary items anywhere below `folder` (none may be left behind). */
juce::StringArray temporaryItemsBelow (const juce::File& folder);

class ThreadWithProgressWindowEx;

/** A source tree and the two chosen folders, each made empty in a fresh temporary folder, and
    a worker that installs from the one into the others. */
class InstallTest : public ::testing::Test
{
protected:
    TempFolder temp;
    juce::File source = temp / "_InstallFiles";
    juce::File pluginsFolder = temp / "Plug-Ins";
    juce::File dataFolder = temp / "Data";

    void SetUp() override;

    /** A worker set to install from `source` into the two folders (as they are when called). */
    std::unique_ptr<ThreadWithProgressWindowEx> makeWorker() const;
};
