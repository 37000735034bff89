#pragma once

#include "install/ThreadWithProgressWindowEx.h"
#include "pages/finishedWindow.h"
#include "pages/hvxWindow.h"
#include "pages/startupText.h"

/** The main window's content and the installer's stage controller: it owns the three pages
    and the install worker, and moves from the welcome stage (0) to the options stage (1) to
    the install stage (2) each time a page's forward button calls nextStageWindow(). */
class MainContentComponent final : public juce::Component
{
public:
    MainContentComponent();
    ~MainContentComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Performs the step of the current stage: leave the welcome page, or install. */
    void nextStageWindow();

    /** Puts the first line of the source folder's "version.txt" on every page. */
    void checkVersionFile();

    /** A quit request while the install runs cancels it like the Cancel button, and the
        program quits once the worker has stopped; returns true when quitting may go ahead now. */
    bool canQuitNow();

    /** How the controller ends the application after an install that a quit request stopped;
        tests replace it. */
    static std::function<void()> quitApplication;

    int stage = 0;
    hvxWindow optionsPage;
    startupText welcomePage;
    finishedWindow finishedPage;
    ThreadWithProgressWindowEx installWorker;
    juce::TooltipWindow tooltipWindow;
    juce::String sourcePath;

private:
    void leaveWelcomeStage();
    void prefillInstallPaths();
    void writeBackInstallPaths();
    void runInstall();

    juce::StringArray readSourceLines (const juce::String& fileName) const;

    bool installRunning = false;
    bool quitRequestedDuringInstall = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
