/*
 * Tests the startupText page through its public members: one test lays it out at 602 by 548 and
 * checks each child's name, text, bounds and look plus the logo's size, one samples painted pixels
 * for the panel stacking and the logo, and one writes read-me files to a temporary folder and
 * checks what updateReadme puts in the text editor.
 */
#include "TestSupport.h"

#include "pages/startupText.h"

namespace
{
    // The editor's default text, also expected when the read-me is empty, missing or a folder.
    const char* const initialReadme = "Select the correct source folder where the install files are stored at.";
}

TEST (startupText, BuildsItsChildrenAsLaidOut)
{
    startupText page;
    page.setBounds (0, 0, 602, 548);

    expectChildren (page, {
        { page.textEditor.get(), "new text editor", initialReadme, { 56, 208, 496, 200 }, "" },
        { page.productVersionLabel.get(), "productVersionLabel", "Orvalo Installer", { 232, 152, 160, 24 }, "" },
        { page.nextStep.get(), "nextStep", "Next Step", { 232, 456, 152, 24 }, "" },
    });

    expectLabelLook (*page.productVersionLabel, juce::Justification::centred, false);

    expectReadOnlyText (*page.textEditor, juce::Colour (0x00ffffff));
    EXPECT_EQ (page.nextStep->findColour (juce::TextButton::buttonColourId), juce::Colour (0xffebebeb));

    EXPECT_EQ (page.logoImage.getWidth(), 220);
    EXPECT_EQ (page.logoImage.getHeight(), 116);
}

TEST (startupText, PaintsPanelsInOrderAndTheLogoUnscaled)
{
    startupText page;
    // The logo's centre pixel (half of 220 by 116); finding it at 196+110, 30+58 shows the logo is
    // drawn from 196,30 at its own size.
    const auto logoCentre = page.logoImage.getPixelAt (110, 58);

    expectPixels (page, {
        { 5, 5, juce::Colours::white },
        { 20, 300, overWhite ({ juce::Colour (0x6cdcdcdc) }) },     // outer panel only
        { 40, 195, juce::Colour (0xffdbdbdb) },                     // inner panel only
        { 40, 300, juce::Colour (0xffdbdbdb) },                     // inner panel lies on top
        { 196 + 110, 30 + 58, overWhite ({ logoCentre }) },
    });
}

TEST (startupText, ReadmeIsShownWithPlainLineFeeds)
{
    TempFolder temp;
    struct Case { const char* name; const char* bytes; const char* shown; };
    const Case cases[] = {
        { "crlf", "Line one\r\nLine two\r\n", "Line one\nLine two\n" },
        { "cr only", "a\rb", "a\nb" },
        { "no final break", "Hello", "Hello" },
        { "trailing empty line", "Hello\n\n", "Hello\n\n" },
        { "utf-8", "Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac\n", "Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac\n" },
        { "empty file", "", initialReadme },
    };

    for (const auto& c : cases)
    {
        startupText page;
        const auto file = temp / (juce::String (c.name) + ".txt");
        writeBytes (file, c.bytes);
        page.updateReadme (file.getFullPathName());
        // Compared as decoded UTF-8, so the multibyte case checks characters, and CR or CRLF must
        // come out as LF.
        EXPECT_EQ (page.textEditor->getText(), juce::String::fromUTF8 (c.shown)) << c.name;
    }

    startupText page;
    page.updateReadme ((temp / "missing.txt").getFullPathName());
    EXPECT_EQ (page.textEditor->getText(), juce::String (initialReadme));

    // A folder of that name is no read-me either.
    (temp / "folder.txt").createDirectory();
    // This page already shows the default after the missing-file case, so this checks that a
    // folder leaves it unchanged.
    page.updateReadme ((temp / "folder.txt").getFullPathName());
    EXPECT_EQ (page.textEditor->getText(), juce::String (initialReadme));
}
