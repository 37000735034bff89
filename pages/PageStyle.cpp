/*
 * Holds the geometry and styling helpers that the pages call from their constructors, resized and
 * paint, so a change here moves or restyles every page that uses them. The rectangles are in page
 * pixels, matching the fixed pageWidth and pageHeight.
 */
#include "PageStyle.h"

const juce::Rectangle<int> PageStyle::logoBounds { 196, 30, 220, 116 };
const juce::Rectangle<int> PageStyle::versionLabelBounds { 232, 152, 160, 24 };
const juce::Rectangle<int> PageStyle::forwardButtonBounds { 232, 456, 152, 24 };
const juce::Colour PageStyle::buttonColour { 0xffebebeb };

void PageStyle::useClassicLook (bool shouldUse)
{
    // The function-local static keeps the classic look alive for as long as it is the default;
    // passing nullptr restores JUCE's built-in default look.
    static juce::LookAndFeel_V2 classicLook;
    juce::LookAndFeel::setDefaultLookAndFeel (shouldUse ? &classicLook : nullptr);
}

void PageStyle::styleLabel (juce::Label& label, juce::Justification justification, bool editable)
{
    label.setFont (juce::Font (15.0f, juce::Font::plain));
    label.setJustificationType (justification);
    // editable turns on both single-click and double-click editing, and losing focus keeps the
    // edit rather than discarding it.
    label.setEditable (editable, editable, false);
    // A label hands these to its in-place editor: typed text shows black on the page.
    label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    // A fully transparent editor background lets the label's own background show through while
    // editing.
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
}

void PageStyle::styleButton (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, buttonColour);
}

void PageStyle::styleReadOnlyText (juce::TextEditor& editor, juce::Colour background)
{
    // The second argument makes long lines wrap at word boundaries.
    editor.setMultiLine (true, true);
    editor.setReturnKeyStartsNewLine (true);
    editor.setReadOnly (true);
    editor.setScrollbarsShown (true);
    editor.setCaretVisible (false);
    editor.setPopupMenuEnabled (false);
    editor.setColour (juce::TextEditor::backgroundColourId, background);
    editor.setColour (juce::TextEditor::shadowColourId, juce::Colour (0x00000000));
}

juce::Image PageStyle::loadLogo (const char* data, int size)
{
    // Returns an invalid image if the bytes cannot be decoded.
    return juce::ImageCache::getFromMemory (data, size);
}

void PageStyle::drawLogo (juce::Graphics& g, const juce::Image& logo)
{
    g.setColour (juce::Colours::black);
    // The whole source image is drawn into logoBounds; with the last argument false its own
    // colours are drawn, not its alpha filled with the current colour.
    g.drawImage (logo, logoBounds.getX(), logoBounds.getY(), logoBounds.getWidth(), logoBounds.getHeight(),
                 0, 0, logo.getWidth(), logo.getHeight(), false);
}
