/*
 * Builds the folder-settings page: four rows for plugins, data, Skelda and user folders, each with
 * a caption, an editable folder field and a Browse button, plus reset and replace toggles and the
 * Install / Update button. Browse opens FolderChooser at the folder named by the field's current
 * text and writes the chosen full path back into that field. Install / Update only hands control
 * to the owner's nextStageWindow; the fields and toggles hold their state in the components
 * themselves. The factory helpers make this component the parent and listener of every child they
 * create, while the unique_ptr members own them.
 */
#include "hvxWindow.h"

#include "FolderChooser.h"
#include "PageStyle.h"
#include "settings/PathText.h"
#include "stages/MainContentComponent.h"

#include <OrvaloResources.h>

const char* hvxWindow::orvaloLogo_png = OrvaloResources::orvaloLogo_png;
const int hvxWindow::orvaloLogo_pngSize = OrvaloResources::orvaloLogo_pngSize;

namespace
{
    // Each tip is shown on all three controls of its row (caption, Browse button and field); the
    // two toggles get the last two.
    const char* const pluginsTip = "This will open the file browser so you can find the location where plugins goes: VST, AU, ...";
    const char* const dataTip = "The Orvalo Data folder will hold the following required files: Skins, Modules, Presets, ...";
    const char* const sklTip = "This is only used if you have Skelda installed. Otherwise, ignore this option.";
    const char* const userTip = "This is a special User folder where you can have your own samples, SFZ, WAV and even user presets. Otherwise, ignore this option.";
    const char* const resetTip = "This will remove user settings store in the Main Settings.xml file under Orvalo Data";
    const char* const replaceTip = "When not selected it will update the files by date: newer files will replace older files.";

    // Both strings pass through TRANS wherever used, so a translation file can replace them.
    const char* const browseText = "Browse";
    const char* const emptyFieldText = "...";
}

hvxWindow::hvxWindow()
{
    pluginsLabel = makeCaption ("Plugins Folder:\n", pluginsTip);
    pluginsBrowse = makeBrowseButton ("pluginsBrowse", pluginsTip);
    pluginsFolder = makeFolderField ("pluginsFolder", pluginsTip);

    dataLabel = makeCaption ("Data Folder:", dataTip);
    dataBrowse = makeBrowseButton ("dataBrowse", dataTip);
    dataFolder = makeFolderField ("dataFolder", dataTip);

    sklLabel = makeCaption ("Skelda Folder:", sklTip);
    sklBrowse = makeBrowseButton ("sklBrowse", sklTip);
    sklFolder = makeFolderField ("sklFolder", sklTip);

    installButton.reset (new juce::TextButton ("installButton", juce::String()));
    addAndMakeVisible (installButton.get());
    installButton->setButtonText (TRANS ("Install / Update"));
    installButton->addListener (this);
    PageStyle::styleButton (*installButton);

    productVersionLabel.reset (new juce::Label ("productVersionLabel", TRANS ("Orvalo Installer")));
    addAndMakeVisible (productVersionLabel.get());
    PageStyle::styleLabel (*productVersionLabel, juce::Justification::centred, false);

    // Toggles start unticked, and buttonClicked does nothing for them beyond the flip the toggle
    // makes itself.
    resetSoftware = makeToggle ("resetSoftware", "reset user settings", resetTip);
    replaceFiles = makeToggle ("replaceFiles", "replace files", replaceTip);

    userLabel = makeCaption ("User Folder:", userTip);
    userBrowse = makeBrowseButton ("userBrowse", userTip);
    userFolder = makeFolderField ("userFolder", userTip);

    logoImage = PageStyle::loadLogo (orvaloLogo_png, orvaloLogo_pngSize);

    setSize (PageStyle::pageWidth, PageStyle::pageHeight);
}

// Resetting each child here deletes them in this listed order, before the Component base
// destructor runs.
hvxWindow::~hvxWindow()
{
    pluginsLabel = nullptr;
    pluginsBrowse = nullptr;
    pluginsFolder = nullptr;
    dataLabel = nullptr;
    dataBrowse = nullptr;
    dataFolder = nullptr;
    sklLabel = nullptr;
    sklBrowse = nullptr;
    sklFolder = nullptr;
    installButton = nullptr;
    productVersionLabel = nullptr;
    resetSoftware = nullptr;
    replaceFiles = nullptr;
    userLabel = nullptr;
    userBrowse = nullptr;
    userFolder = nullptr;
    logoImage = juce::Image();
}

// TRANS is applied to the text passed in at run time, so translation lookups use that English text
// as the key.
std::unique_ptr<juce::Label> hvxWindow::makeCaption (const juce::String& text, const juce::String& tooltip)
{
    // All four captions share one component name.
    auto label = std::make_unique<juce::Label> ("Label1", TRANS (text));
    addAndMakeVisible (label.get());
    label->setTooltip (TRANS (tooltip));
    PageStyle::styleLabel (*label, juce::Justification::centredLeft, false);
    return label;
}

// buttonClicked tells the Browse buttons apart by pointer, not by the component name given here.
std::unique_ptr<juce::TextButton> hvxWindow::makeBrowseButton (const juce::String& name, const juce::String& tooltip)
{
    auto button = std::make_unique<juce::TextButton> (name, juce::String());
    addAndMakeVisible (button.get());
    button->setTooltip (TRANS (tooltip));
    button->setButtonText (TRANS (browseText));
    button->addListener (this);
    PageStyle::styleButton (*button);
    return button;
}

// Fields start with the placeholder text and are editable by click; whatever text the field holds
// is the folder setting.
std::unique_ptr<juce::Label> hvxWindow::makeFolderField (const juce::String& name, const juce::String& tooltip)
{
    auto field = std::make_unique<juce::Label> (name, TRANS (emptyFieldText));
    addAndMakeVisible (field.get());
    field->setTooltip (TRANS (tooltip));
    PageStyle::styleLabel (*field, juce::Justification::centred, true);
    field->addListener (this);
    return field;
}

std::unique_ptr<juce::ToggleButton> hvxWindow::makeToggle (const juce::String& name, const juce::String& text,
                                                           const juce::String& tooltip)
{
    auto toggle = std::make_unique<juce::ToggleButton> (name);
    addAndMakeVisible (toggle.get());
    toggle->setTooltip (TRANS (tooltip));
    toggle->setButtonText (TRANS (text));
    toggle->addListener (this);
    return toggle;
}

// Five bars split the band into rows: the plugins row at y 224 lies between the bars at 206 and
// 262, the user row at 400 between 382 and 438.
void hvxWindow::paint (juce::Graphics& g)
{
    const juce::Colour barColour (0xffd1d1d1);
    // Each bar runs from x 20 to 588 and is 8 pixels tall.
    auto drawBar = [&] (int y)
    {
        g.setColour (barColour);
        g.fillRect (20, y, 568, 8);
    };

    g.fillAll (juce::Colours::white);

    g.setColour (juce::Colour (0x1c959595));
    // This faint band spans y 190 to 440, behind all four folder rows and the bars between them.
    g.fillRect (0, 190, 600, 250);

    g.setColour (juce::Colour (0x30dbdbdb));
    g.fillRect (136, 22, 352, 482);

    drawBar (206);
    drawBar (262);
    drawBar (326);
    PageStyle::drawLogo (g, logoImage);
    drawBar (382);
    drawBar (438);
}

void hvxWindow::resized()
{
    // Rows at y 224, 287, 342 and 400: caption, Browse button, field (one pixel lower).
    pluginsLabel->setBounds (16, 224, 112, 24);
    // Captions take x 16 to 128, fields x 138 to 466 and Browse buttons x 512 to 584; the toggles
    // stack at y 456 and 480 on the right, level with the forward button at x 232 to 384.
    pluginsBrowse->setBounds (512, 224, 72, 24);
    pluginsFolder->setBounds (138, 225, 328, 24);
    dataLabel->setBounds (16, 287, 112, 24);
    dataBrowse->setBounds (512, 287, 72, 24);
    dataFolder->setBounds (138, 288, 328, 24);
    sklLabel->setBounds (16, 342, 112, 24);
    sklBrowse->setBounds (512, 342, 72, 24);
    sklFolder->setBounds (138, 343, 328, 24);
    installButton->setBounds (PageStyle::forwardButtonBounds);
    productVersionLabel->setBounds (PageStyle::versionLabelBounds);
    resetSoftware->setBounds (456, 480, 127, 24);
    replaceFiles->setBounds (456, 456, 127, 24);
    userLabel->setBounds (16, 400, 112, 24);
    userBrowse->setBounds (512, 400, 72, 24);
    userFolder->setBounds (138, 401, 328, 24);
}

// Buttons are matched by pointer; a click from any other button does nothing.
void hvxWindow::buttonClicked (juce::Button* button)
{
    if (button == pluginsBrowse.get())
    {
        browseInto (*pluginsFolder, "Locate where plugins should be stored");
    }
    else if (button == dataBrowse.get())
    {
        browseInto (*dataFolder, "Locate where the data files should be stored");
    }
    else if (button == sklBrowse.get())
    {
        browseInto (*sklFolder, "Locate the Skelda data folder");
    }
    else if (button == installButton.get())
    {
        // Without an owner the Install / Update button does nothing.
        if (owner != nullptr)
            owner->nextStageWindow();
    }
    else if (button == resetSoftware.get() || button == replaceFiles.get())
    {
        // The toggle has already flipped its own state.
    }
    else if (button == userBrowse.get())
    {
        browseInto (*userFolder, "Locate an extra (optional) folder for 3rd party or user files");
    }
}

void hvxWindow::labelTextChanged (juce::Label*)
{
    // A typed folder simply stays in its field; the controller reads it at install time.
}

// A cancelled chooser leaves the field unchanged; a chosen folder replaces its text with the full
// path without notifying listeners, so labelTextChanged is not called.
void hvxWindow::browseInto (juce::Label& field, const juce::String& chooserTitle)
{
    // Texts like "..." or "none (optional)" name no folder: the chooser then opens where it likes.
    if (auto chosen = FolderChooser::browse (chooserTitle, PathText::toFile (field.getText (false))))
        field.setText (chosen->getFullPathName(), juce::dontSendNotification);
}
