/*
 * Builds the welcome page: a read-only text box, a version label, a "Next Step" button and the
 * logo, on a fixed-size white page. Clicking the button asks the owning stage to advance, and
 * updateReadme replaces the prompt with a file's lines.
 */
#include "startupText.h"

#include "PageStyle.h"
#include "stages/MainContentComponent.h"

#include <OrvaloResources.h>

// The page's logo pointer refers to the resource data itself; no copy is made.
const char* startupText::orvaloLogo_png = OrvaloResources::orvaloLogo_png;
const int startupText::orvaloLogo_pngSize = OrvaloResources::orvaloLogo_pngSize;

startupText::startupText()
{
    textEditor.reset (new juce::TextEditor ("new text editor"));
    addAndMakeVisible (textEditor.get());
    PageStyle::styleReadOnlyText (*textEditor, juce::Colour (0x00ffffff));
    textEditor->setText (TRANS ("Select the correct source folder where the install files are stored at."), true);

    productVersionLabel.reset (new juce::Label ("productVersionLabel", TRANS ("Orvalo Installer")));
    addAndMakeVisible (productVersionLabel.get());
    PageStyle::styleLabel (*productVersionLabel, juce::Justification::centred, false);

    nextStep.reset (new juce::TextButton ("nextStep", juce::String()));
    addAndMakeVisible (nextStep.get());
    nextStep->setButtonText (TRANS ("Next Step"));
    nextStep->addListener (this);
    PageStyle::styleButton (*nextStep);

    logoImage = PageStyle::loadLogo (orvaloLogo_png, orvaloLogo_pngSize);

    setSize (PageStyle::pageWidth, PageStyle::pageHeight);
}

startupText::~startupText()
{
    textEditor = nullptr;
    productVersionLabel = nullptr;
    nextStep = nullptr;
    logoImage = juce::Image();
}

void startupText::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
    PageStyle::drawLogo (g, logoImage);

    // The translucent grey band is painted first, so the opaque read-me panel drawn next covers
    // its upper part (y 278 to 424).
    g.setColour (juce::Colour (0x6cdcdcdc));
    g.fillRect (12, 278, 580, 162);

    // The read-me box is transparent: this panel is its background.
    g.setColour (juce::Colour (0xffdbdbdb));
    g.fillRect (36, 190, 532, 234);
}

void startupText::resized()
{
    textEditor->setBounds (56, 208, 496, 200);
    productVersionLabel->setBounds (PageStyle::versionLabelBounds);
    nextStep->setBounds (PageStyle::forwardButtonBounds);
}

void startupText::buttonClicked (juce::Button* button)
{
    // Clicks are ignored while no owner is set.
    if (button == nextStep.get() && owner != nullptr)
        owner->nextStageWindow();
}

void startupText::updateReadme (juce::String path)
{
    juce::File readme (path);
    if (! readme.existsAsFile())
        return;

    juce::StringArray lines;
    // readLines splits on line endings, and rejoining with "\n" turns CRLF lines into LF ones;
    // passing false sends no change message.
    readme.readLines (lines);
    if (lines.isEmpty())
        return;

    textEditor->setText (lines.joinIntoString ("\n"), false);
}
