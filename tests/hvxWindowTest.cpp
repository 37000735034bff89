/*
 * Checks the hvxWindow settings page. Its sixteen children are laid out with the expected names,
 * texts, bounds and tooltips. Its painting of band, panel, bars and logo is tested pixel by pixel.
 * Its Browse buttons are tested against a stubbed folder chooser. The folder labels are tested
 * when edited with the mouse. ChooserStub swaps in a handler for FolderChooser for the life of one
 * stub and records each title and starting folder it was asked with. LabelSpy counts text-change
 * notifications, so the tests can tell page changes that notify listeners from those that do not.
 */
#include "TestSupport.h"

#include "pages/FolderChooser.h"
#include "pages/hvxWindow.h"

namespace
{
    const char* const pluginsTip = "This will open the file browser so you can find the location where plugins goes: VST, AU, ...";
    const char* const dataTip = "The Orvalo Data folder will hold the following required files: Skins, Modules, Presets, ...";
    const char* const sklTip = "This is only used if you have Skelda installed. Otherwise, ignore this option.";
    const char* const userTip = "This is a special User folder where you can have your own samples, SFZ, WAV and even user presets. Otherwise, ignore this option.";

    // Counts labelTextChanged calls. The tests attach it after setting a label's text without
    // notification, so only changes the page makes afterwards are counted.
    struct LabelSpy final : juce::Label::Listener
    {
        void labelTextChanged (juce::Label*) override { ++changes; }
        int changes = 0;
    };

    /** Answers the folder chooser for one test and remembers how it was asked. */
    struct ChooserStub
    {
        // The handler captures this, so the stub must stay at one address while the page may call
        // it; the destructor clears the handler so no later test reaches a stub that is gone.
        explicit ChooserStub (std::optional<juce::File> answerToGive) : answer (std::move (answerToGive))
        {
            FolderChooser::setHandler ([this] (const juce::String& title, const juce::File& start)
            {
                titles.add (title);
                starts.push_back (start);
                // A std::nullopt answer plays a cancelled chooser; a file plays a chosen folder.
                return answer;
            });
        }
        ~ChooserStub() { FolderChooser::setHandler ({}); }

        std::optional<juce::File> answer;
        juce::StringArray titles;
        std::vector<juce::File> starts;
    };
}

TEST (hvxWindow, BuildsItsChildrenAsLaidOut)
{
    hvxWindow page;
    page.setBounds (0, 0, 602, 548);

    // All four caption labels share the component name "Label1", so names alone cannot tell them
    // apart; each caption, field and Browse button of a row carries the same tooltip.
    expectChildren (page, {
        { page.pluginsLabel.get(), "Label1", "Plugins Folder:\n", { 16, 224, 112, 24 }, pluginsTip },
        { page.pluginsBrowse.get(), "pluginsBrowse", "Browse", { 512, 224, 72, 24 }, pluginsTip },
        { page.pluginsFolder.get(), "pluginsFolder", "...", { 138, 225, 328, 24 }, pluginsTip },
        { page.dataLabel.get(), "Label1", "Data Folder:", { 16, 287, 112, 24 }, dataTip },
        { page.dataBrowse.get(), "dataBrowse", "Browse", { 512, 287, 72, 24 }, dataTip },
        { page.dataFolder.get(), "dataFolder", "...", { 138, 288, 328, 24 }, dataTip },
        { page.sklLabel.get(), "Label1", "Skelda Folder:", { 16, 342, 112, 24 }, sklTip },
        { page.sklBrowse.get(), "sklBrowse", "Browse", { 512, 342, 72, 24 }, sklTip },
        { page.sklFolder.get(), "sklFolder", "...", { 138, 343, 328, 24 }, sklTip },
        { page.installButton.get(), "installButton", "Install / Update", { 232, 456, 152, 24 }, "" },
        { page.productVersionLabel.get(), "productVersionLabel", "Orvalo Installer", { 232, 152, 160, 24 }, "" },
        { page.resetSoftware.get(), "resetSoftware", "reset user settings", { 456, 480, 127, 24 },
          "This will remove user settings store in the Main Settings.xml file under Orvalo Data" },
        { page.replaceFiles.get(), "replaceFiles", "replace files", { 456, 456, 127, 24 },
          "When not selected it will update the files by date: newer files will replace older files." },
        { page.userLabel.get(), "Label1", "User Folder:", { 16, 400, 112, 24 }, userTip },
        { page.userBrowse.get(), "userBrowse", "Browse", { 512, 400, 72, 24 }, userTip },
        { page.userFolder.get(), "userFolder", "...", { 138, 401, 328, 24 }, userTip },
    });

    for (auto* caption : { page.pluginsLabel.get(), page.dataLabel.get(), page.sklLabel.get(), page.userLabel.get() })
        expectLabelLook (*caption, juce::Justification::centredLeft, false);
    for (auto* field : { page.pluginsFolder.get(), page.dataFolder.get(), page.sklFolder.get(), page.userFolder.get() })
        expectLabelLook (*field, juce::Justification::centred, true);
    expectLabelLook (*page.productVersionLabel, juce::Justification::centred, false);

    for (auto* button : { page.pluginsBrowse.get(), page.dataBrowse.get(), page.sklBrowse.get(), page.userBrowse.get(),
                          page.installButton.get() })
        EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), juce::Colour (0xffebebeb));

    EXPECT_FALSE (page.resetSoftware->getToggleState());
    EXPECT_FALSE (page.replaceFiles->getToggleState());
}

TEST (hvxWindow, PaintsBandPanelBarsAndLogo)
{
    hvxWindow page;
    // The three fill colours are translucent, so each expected pixel is built with overWhite by
    // layering, in paint order, every fill that covers that point.
    const juce::Colour band (0x1c959595), panel (0x30dbdbdb), bar (0xffd1d1d1);
    const auto logoCentre = page.logoImage.getPixelAt (110, 58);

    expectPixels (page, {
        { 5, 5, juce::Colours::white },
        { 5, 200, overWhite ({ band }) },
        { 140, 100, overWhite ({ panel }) },
        { 140, 200, overWhite ({ band, panel }) },
        { 30, 208, bar },
        { 140, 265, bar },      // bars lie over band and panel
        { 300, 330, bar },
        { 300, 385, bar },
        { 300, 441, bar },
        { 20, 450, juce::Colours::white },
        { 196 + 110, 30 + 58, overWhite ({ band, panel, logoCentre }).withAlpha (1.0f) },
    });
}

TEST (hvxWindow, BrowseAsksTheChooserAndTakesItsAnswer)
{
    hvxWindow page;
    struct Row { juce::TextButton* button; juce::Label* field; const char* title; };
    const Row rows[] = {
        { page.pluginsBrowse.get(), page.pluginsFolder.get(), "Locate where plugins should be stored" },
        { page.dataBrowse.get(), page.dataFolder.get(), "Locate where the data files should be stored" },
        { page.sklBrowse.get(), page.sklFolder.get(), "Locate the Skelda data folder" },
        { page.userBrowse.get(), page.userFolder.get(), "Locate an extra (optional) folder for 3rd party or user files" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.title);
        LabelSpy spy;
        row.field->addListener (&spy);
        // Set without notification, so the setup adds nothing to the spy's count.
        row.field->setText ("/Library/Audio/Plug-Ins", juce::dontSendNotification);

        {
            ChooserStub cancelled (std::nullopt);
            page.buttonClicked (row.button);
            // ASSERT rather than EXPECT: if the chooser was not asked, starts is empty and front()
            // on the next line must not run.
            ASSERT_EQ (cancelled.titles, juce::StringArray (row.title));
            // The chooser opens at the folder already in the field.
            EXPECT_EQ (cancelled.starts.front(), juce::File ("/Library/Audio/Plug-Ins"));
            EXPECT_EQ (row.field->getText(), "/Library/Audio/Plug-Ins");
        }
        {
            // A path with spaces and non-ASCII letters is taken into the field unchanged.
            ChooserStub chosen (juce::File (juce::String::fromUTF8 ("/Volumes/Music/Plug Ins/Größe")));
            page.buttonClicked (row.button);
            EXPECT_EQ (row.field->getText(), juce::String::fromUTF8 ("/Volumes/Music/Plug Ins/Größe"));
        }

        // Placeholder texts name no folder: the chooser still opens, where it likes.
        for (const char* placeholder : { "none (optional)", "...", "" })
        {
            row.field->setText (placeholder, juce::dontSendNotification);
            ChooserStub cancelled (std::nullopt);
            page.buttonClicked (row.button);
            // Exactly one question per click, and the check guards the front() call below.
            ASSERT_EQ (cancelled.starts.size(), 1u);
            // A default juce::File, with an empty path, is what lets the chooser pick its own
            // starting place.
            EXPECT_EQ (cancelled.starts.front(), juce::File());
            EXPECT_EQ (row.field->getText(), juce::String (placeholder));
        }

        // Zero: neither a cancelled nor a chosen answer sent a change notification to the field's
        // listeners.
        EXPECT_EQ (spy.changes, 0);
        row.field->removeListener (&spy);
    }
}

TEST (hvxWindow, TogglesFlipByClickAndOtherButtonsDoNothing)
{
    hvxWindow page;
    // Any Browse click would reach this stub, whose titles would then not be empty.
    ChooserStub chooser (std::nullopt);

    page.replaceFiles->triggerClick();
    // triggerClick goes through the message loop, so the toggle state is read only after pumping.
    pumpMessages();
    EXPECT_TRUE (page.replaceFiles->getToggleState());
    // Clicking one toggle leaves the other as it was.
    EXPECT_FALSE (page.resetSoftware->getToggleState());

    page.resetSoftware->triggerClick();
    pumpMessages();
    EXPECT_TRUE (page.resetSoftware->getToggleState());

    juce::TextButton stranger ("stranger");
    // A button the page does not own falls through buttonClicked without asking the chooser.
    page.buttonClicked (&stranger);
    EXPECT_TRUE (chooser.titles.isEmpty());
}

TEST (hvxWindow, TypedFolderStaysWhenFocusMovesAway)
{
    hvxWindow page;
    page.setBounds (0, 0, 600, 520);
    // The page is put on the desktop, shown and brought to the front, and messages are pumped, so
    // simulated mouse clicks and focus changes reach it as they would on screen.
    page.addToDesktop (0);
    page.setVisible (true);
    page.toFront (true);
    pumpMessages (200);

    LabelSpy spy;
    page.dataFolder->addListener (&spy);

    for (const bool doubleClick : { false, true })
    {
        SCOPED_TRACE (doubleClick ? "opened by a double click" : "opened by one click");
        const juce::String typed = doubleClick ? "/Users/Shared/Second Choice" : "/Users/Shared/Typed Data";

        clickAt (page, page.dataFolder->getBounds().getCentre());
        // A second click while the editor is already open must not lose or reopen it, so both
        // paths are checked.
        if (doubleClick)
            clickAt (page, page.dataFolder->getBounds().getCentre());
        auto* editor = page.dataFolder->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        // Selecting all first makes the typed text replace the placeholder instead of being
        // inserted into it.
        editor->selectAll();
        editor->insertTextAtCaret (typed);

        // The focus moves away from the editor; the typed text is kept and the editor is closed,
        // not discarded.
        clickAt (page, { 300, 20 });    // somewhere else on the page

        EXPECT_EQ (page.dataFolder->getText (false), typed);
        EXPECT_EQ (page.dataFolder->getCurrentTextEditor(), nullptr);
    }

    // Two: one notification per round, sent when the text is committed as the focus leaves.
    EXPECT_EQ (spy.changes, 2);
    page.dataFolder->removeListener (&spy);
    page.removeFromDesktop();
}
