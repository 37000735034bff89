#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <functional>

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

/** Reads a whole file as raw bytes, so line ends and encodings can be compared exactly. */
std::string readBytes (const juce::File& file);

/** Writes raw bytes to a file, creating its folders. */
void writeBytes (const juce::File& file, const std::string& bytes);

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

/** Answers the next modal component that appears: records what it showed, runs
    `whileShown` (if any) and then closes it with `result`. Keep it alive while the
    code that opens the box runs. */
class ModalAnswerer : private juce::Timer
{
public:
    explicit ModalAnswerer (int result = 0, std::function<void (juce::Component&)> whileShown = {});
    ~ModalAnswerer() override;

    ModalSeen seen;
    int answered = 0;

private:
    void timerCallback() override;
    int result;
    std::function<void (juce::Component&)> whileShown;
};
