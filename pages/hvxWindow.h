/*
 * Declares the install options page: a component that listens to its own buttons and editable
 * labels, laid out as four destination rows (each a caption, a browse button and a folder field),
 * two toggles, an install button, a version line and a logo.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainContentComponent;

/** The install options page: four destination folders, two options and "Install / Update". */
class hvxWindow final : public juce::Component,
                        public juce::Button::Listener,
                        public juce::Label::Listener
{
public:
    hvxWindow();
    ~hvxWindow() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void labelTextChanged (juce::Label* labelThatHasChanged) override;

    /* Address and byte count of the embedded logo image; being static, they are shared by all
       instances. */
    static const char* orvaloLogo_png;
    static const int orvaloLogo_pngSize;

    /* Raw back-pointer to the hosting stage, null until something assigns it. */
    MainContentComponent* owner = nullptr;
    std::unique_ptr<juce::Label> pluginsLabel;
    std::unique_ptr<juce::TextButton> pluginsBrowse;
    std::unique_ptr<juce::Label> pluginsFolder;
    std::unique_ptr<juce::Label> dataLabel;
    std::unique_ptr<juce::TextButton> dataBrowse;
    std::unique_ptr<juce::Label> dataFolder;
    std::unique_ptr<juce::Label> sklLabel;
    std::unique_ptr<juce::TextButton> sklBrowse;
    std::unique_ptr<juce::Label> sklFolder;
    std::unique_ptr<juce::TextButton> installButton;
    std::unique_ptr<juce::Label> productVersionLabel;
    std::unique_ptr<juce::ToggleButton> resetSoftware;
    std::unique_ptr<juce::ToggleButton> replaceFiles;
    std::unique_ptr<juce::Label> userLabel;
    std::unique_ptr<juce::TextButton> userBrowse;
    std::unique_ptr<juce::Label> userFolder;
    juce::Image logoImage;

private:
    /* Each helper builds one child control and hands it to the caller through a unique_ptr, which
       then owns it. */
    std::unique_ptr<juce::Label> makeCaption (const juce::String& text, const juce::String& tooltip);
    std::unique_ptr<juce::TextButton> makeBrowseButton (const juce::String& name, const juce::String& tooltip);
    std::unique_ptr<juce::Label> makeFolderField (const juce::String& name, const juce::String& tooltip);
    std::unique_ptr<juce::ToggleButton> makeToggle (const juce::String& name, const juce::String& text,
                                                    const juce::String& tooltip);
    void browseInto (juce::Label& field, const juce::String& chooserTitle);

    /* Deletes copying and, in debug builds, counts live instances to report leaks. */
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (hvxWindow)
};
