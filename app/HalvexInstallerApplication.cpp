#include "HalvexInstallerApplication.h"

#include "pages/PageStyle.h"
#include "stages/MainContentComponent.h"

HalvexInstallerApplication::~HalvexInstallerApplication()
{
    mainWindow = nullptr;
}

const juce::String HalvexInstallerApplication::getApplicationName()    { return "Orvalo Installer"; }
const juce::String HalvexInstallerApplication::getApplicationVersion() { return "1.0.0"; }
bool HalvexInstallerApplication::moreThanOneInstanceAllowed()          { return true; }

void HalvexInstallerApplication::initialise (const juce::String&)
{
    PageStyle::useClassicLook();
    mainWindow = std::make_unique<MainWindow>();
    quitSignalWatcher = std::make_unique<QuitSignalWatcher> ([this] { systemRequestedQuit(); });
}

void HalvexInstallerApplication::shutdown()
{
    quitSignalWatcher = nullptr;
    mainWindow = nullptr;
    PageStyle::useClassicLook (false);
}

void HalvexInstallerApplication::anotherInstanceStarted (const juce::String&)
{
}

void HalvexInstallerApplication::systemRequestedQuit()
{
    // While the install runs, the controller stops it first and quits once it has stopped.
    if (mainWindow != nullptr)
        if (auto* controller = dynamic_cast<MainContentComponent*> (mainWindow->getContentComponent()))
            if (! controller->canQuitNow())
                return;

    quit();
}

HalvexInstallerApplication::MainWindow::MainWindow()
    : juce::DocumentWindow ("Orvalo Installer", juce::Colours::lightgrey, juce::DocumentWindow::allButtons, true)
{
    setContentOwned (new MainContentComponent(), true);
    // The size was fitted to the content with JUCE's own title bar and border still counted;
    // dropping them for the native title bar leaves a client area of 602 by 548, as intended.
    setUsingNativeTitleBar (true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

void HalvexInstallerApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new HalvexInstallerApplication();
}
