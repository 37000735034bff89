#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainContentComponent;

/** The welcome page: logo, version line, the source folder's read-me and "Next Step". */
class startupText final : public juce::Component,
                          public juce::Button::Listener
{
public:
    startupText();
    ~startupText() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    /** Shows the text file at `path` in the read-me box; a missing or empty file changes nothing. */
    void updateReadme (juce::String path);

    static const char* orvaloLogo_png;
    static const int orvaloLogo_pngSize;

    MainContentComponent* owner = nullptr;
    std::unique_ptr<juce::TextEditor> textEditor;
    std::unique_ptr<juce::Label> productVersionLabel;
    std::unique_ptr<juce::TextButton> nextStep;
    juce::Image logoImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (startupText)
};
