/*
 * Checks the finishedWindow page at a 602 by 548 size: its three children's names, texts, bounds
 * and looks, the pixels of its panel and logo, and that only its own exit button calls the
 * replaceable exitProcess hook, with status 1.
 */
#include "TestSupport.h"

#include "pages/finishedWindow.h"

TEST (finishedWindow, BuildsItsChildrenAsLaidOut)
{
    finishedWindow page;
    page.setBounds (0, 0, 602, 548);

    expectChildren (page, {
        { page.productVersionLabel.get(), "productVersionLabel", "Orvalo Installer", { 232, 152, 160, 24 }, "" },
        { page.textEditor.get(), "textEditor", "... Installing ...", { 32, 208, 536, 208 }, "" },
        { page.exitButton.get(), "exitButton", "Exit", { 232, 456, 152, 24 }, "" },
    });

    expectLabelLook (*page.productVersionLabel, juce::Justification::centred, false);

    expectReadOnlyText (*page.textEditor, juce::Colour (0x6affffff));
    EXPECT_EQ (page.exitButton->findColour (juce::TextButton::buttonColourId), juce::Colour (0xffebebeb));
}

TEST (finishedWindow, PaintsThePanelAndTheLogo)
{
    finishedWindow page;
    // The expected logo pixel is read from the page's own image, so the check holds whatever the
    // image contains; the page paints it offset by 196, 30.
    const auto logoCentre = page.logoImage.getPixelAt (110, 58);

    // Points 583,431 and 584,432 lie on either side of the panel's lower right edge.
    expectPixels (page, {
        { 5, 5, juce::Colours::white },
        { 20, 200, overWhite ({ juce::Colour (0x6cdcdcdc) }) },
        { 583, 431, overWhite ({ juce::Colour (0x6cdcdcdc) }) },
        { 584, 432, juce::Colours::white },
        { 196 + 110, 30 + 58, overWhite ({ logoCentre }) },
    });
}

TEST (finishedWindow, ExitEndsTheProcessWithStatusOne)
{
    std::vector<int> statuses;
    const auto realExit = finishedWindow::exitProcess;
    // Swapping the hook keeps the test process alive; the saved hook is put back before any
    // expectation can fail.
    finishedWindow::exitProcess = [&] (int status) { statuses.push_back (status); };

    finishedWindow page;
    juce::TextButton stranger ("stranger");
    page.buttonClicked (&stranger);
    EXPECT_TRUE (statuses.empty());

    page.exitButton->triggerClick();
    // triggerClick delivers the click through the message loop, so messages are pumped before the
    // status list is read.
    pumpMessages();
    finishedWindow::exitProcess = realExit;

    EXPECT_EQ (statuses, std::vector<int> { 1 });
}
