/*
 * Declares the JUCE application. initialise builds the main window, then the SIGTERM watcher, and
 * shutdown drops them in reverse order. The close button and the watcher both go through
 * systemRequestedQuit, which quits only when the content controller allows it.
 */
#pragma once

#include "QuitSignalWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The installer application: one main window holding the stage controller. */
class HalvexInstallerApplication final : public juce::JUCEApplication
{
public:
    HalvexInstallerApplication() = default;
    ~HalvexInstallerApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    /* Answers true, so each start runs its own installer, and anotherInstanceStarted does nothing. */
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    class MainWindow final : public juce::DocumentWindow
    {
    public:
        MainWindow();
        void closeButtonPressed() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

    std::unique_ptr<MainWindow> mainWindow;

private:
    std::unique_ptr<QuitSignalWatcher> quitSignalWatcher;
};

/** Creates the application object for the framework. */
juce::JUCEApplicationBase* juce_CreateApplication();
