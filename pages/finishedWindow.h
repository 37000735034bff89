#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainContentComponent;

/** The last page: the install summary, then the outcome with the install log, and "Exit". */
class finishedWindow final : public juce::Component,
                             public juce::Button::Listener
{
public:
    finishedWindow();
    ~finishedWindow() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** "Exit" ends the process at once with status 1. */
    void buttonClicked (juce::Button* button) override;

    static const char* orvaloLogo_png;
    static const int orvaloLogo_pngSize;

    /** How "Exit" ends the process; tests replace it to see the status. */
    static std::function<void (int status)> exitProcess;

    MainContentComponent* owner = nullptr;
    std::unique_ptr<juce::Label> productVersionLabel;
    std::unique_ptr<juce::TextEditor> textEditor;
    std::unique_ptr<juce::TextButton> exitButton;
    juce::Image logoImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (finishedWindow)
};
