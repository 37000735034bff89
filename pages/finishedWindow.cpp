/*
 * Builds the final page: a version caption, a read-only text area that starts with an installing
 * message, and an Exit button, all laid out at PageStyle's fixed page size. paint draws the logo
 * and a translucent panel behind the text area. Clicking Exit calls the replaceable exitProcess
 * hook rather than std::exit directly.
 */
#include "finishedWindow.h"

#include "PageStyle.h"

#include <OrvaloResources.h>

#include <cstdlib>

const char* finishedWindow::orvaloLogo_png = OrvaloResources::orvaloLogo_png;
const int finishedWindow::orvaloLogo_pngSize = OrvaloResources::orvaloLogo_pngSize;

// The default calls std::exit, which runs static destructors but not those of objects still on the
// stack.
std::function<void (int)> finishedWindow::exitProcess = [] (int status) { std::exit (status); };

finishedWindow::finishedWindow()
{
    productVersionLabel.reset (new juce::Label ("productVersionLabel", TRANS ("Orvalo Installer")));
    addAndMakeVisible (productVersionLabel.get());
    PageStyle::styleLabel (*productVersionLabel, juce::Justification::centred, false);

    textEditor.reset (new juce::TextEditor ("textEditor", 0));
    addAndMakeVisible (textEditor.get());
    PageStyle::styleReadOnlyText (*textEditor, juce::Colour (0x6affffff));
    // The second argument also clears the editor's undo history.
    textEditor->setText (TRANS ("... Installing ..."), true);

    exitButton.reset (new juce::TextButton ("exitButton", juce::String()));
    addAndMakeVisible (exitButton.get());
    exitButton->setButtonText (TRANS ("Exit"));
    exitButton->addListener (this);
    PageStyle::styleButton (*exitButton);

    logoImage = PageStyle::loadLogo (orvaloLogo_png, orvaloLogo_pngSize);

    setSize (PageStyle::pageWidth, PageStyle::pageHeight);
}

finishedWindow::~finishedWindow()
{
    productVersionLabel = nullptr;
    textEditor = nullptr;
    exitButton = nullptr;
    logoImage = juce::Image();
}

void finishedWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
    PageStyle::drawLogo (g, logoImage);

    // A translucent panel framing the text area by 16 pixels on every side.
    g.setColour (juce::Colour (0x6cdcdcdc));
    g.fillRect (16, 192, 568, 240);
}

void finishedWindow::resized()
{
    productVersionLabel->setBounds (PageStyle::versionLabelBounds);
    // The text area sits 16 pixels inside the painted panel: x 16 + 16 = 32, y 192 + 16 = 208,
    // width 568 - 32 = 536, height 240 - 32 = 208.
    textEditor->setBounds (32, 208, 536, 208);
    exitButton->setBounds (PageStyle::forwardButtonBounds);
}

void finishedWindow::buttonClicked (juce::Button* button)
{
    // Only the Exit button is acted on, and the status passed is always 1.
    if (button == exitButton.get())
        exitProcess (1);
}
