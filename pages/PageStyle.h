#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What the three installer pages share: the logo, the look of their labels and buttons,
    and the fixed size their layouts are drawn for. */
struct PageStyle
{
    static constexpr int pageWidth = 600;
    static constexpr int pageHeight = 520;

    /** Where every page draws the logo, unscaled. */
    static const juce::Rectangle<int> logoBounds;

    /** The version line that every page shows under the logo. */
    static const juce::Rectangle<int> versionLabelBounds;

    /** The forward button of every page (Next Step, Install / Update, Exit). */
    static const juce::Rectangle<int> forwardButtonBounds;

    static const juce::Colour buttonColour;

    /** Makes the classic look (LookAndFeel_V2) the default, which the pages' colours were
        chosen for; `false` puts JUCE's own default back. */
    static void useClassicLook (bool shouldUse = true);

    /** Font, justification, no editing and the editor colours that every label gets. */
    static void styleLabel (juce::Label& label, juce::Justification justification, bool editable);

    /** The face colour of every text button. */
    static void styleButton (juce::TextButton& button);

    /** Multi-line, word-wrapped, read-only text with no caret and no pop-up menu. */
    static void styleReadOnlyText (juce::TextEditor& editor, juce::Colour background);

    /** Decodes the embedded logo. */
    static juce::Image loadLogo (const char* data, int size);

    /** Draws the logo in its place, at its own size. */
    static void drawLogo (juce::Graphics& g, const juce::Image& logo);
};
