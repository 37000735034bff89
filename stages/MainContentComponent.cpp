/*
 * Runs the installer window as three stages kept in `stage`: the constructor finds the install
 * source folder beside the application and shows the welcome page, and each forward click reaches
 * nextStageWindow. At stage 0 it checks the source folder for its marker file and shows the
 * options page, filled from "paths.txt" and the two property lists that file names. At later
 * stages it writes the fields back to those lists and runs the install worker, blocking in
 * runThread. runInstall and canQuitNow share installRunning and quitRequestedDuringInstall, so a
 * quit during an install cancels the worker and takes effect once runThread returns.
 */
#include "MainContentComponent.h"

#include "app/ApplicationBundle.h"
#include "settings/PathText.h"
#include "settings/plistManager.h"

#include <climits>

namespace
{
    // Shown in the two optional fields when no list gives them; if the user leaves it, it is
    // written back into the first list as this very text.
    const char* const noOptionalFolder = "none (optional)";

    // Keys of the product's two property lists.
    const char* const pluginsKey = "Install Path Plugins";
    const char* const skeldaKey = "Install Path Skelda";
    const char* const userKey = "User Path";
    // The list on the third line holds the other three keys; only this key goes into the list on
    // the fourth line.
    const char* const dataKey = "Orvalo Data Path";

    // Lines of "paths.txt", numbered from 1.
    enum PathsLine
    {
        defaultPluginsLine = 1,
        defaultDataLine = 2,
        firstListLine = 3,
        secondListLine = 4
    };

    juce::String lineOf (const juce::StringArray& lines, PathsLine line)
    {
        // A line longer than any path the system can open names no folder or list. Taken as
        // empty, it is neither shown nor installed to: as one long word in a field or in the
        // summary it would stall the text layout for minutes.
        const auto text = lines[static_cast<int> (line) - 1];
        // Counted in UTF-8 bytes, the unit PATH_MAX bounds; a line of exactly PATH_MAX bytes is
        // dropped too, and a 1 MB line always is.
        return text.getNumBytesAsUTF8() < PATH_MAX ? text : juce::String();
    }

    /** Records `entries` in the list at `listPath`, keeping what the list already holds. */
    void recordInList (const juce::String& listPath, std::initializer_list<std::pair<const char*, juce::String>> entries)
    {
        // An empty or relative line names no list: there is nothing to write to.
        const auto listFile = PathText::toFile (listPath);
        if (listFile == juce::File())
            return;

        // Only an existing list is read first, so its other keys survive; an absent list is
        // written fresh with just these entries.
        plistManager store;
        if (listFile.existsAsFile())
            store.readFile (listPath);

        for (const auto& [key, value] : entries)
            store.setKey (key, value);

        // The tests expect a list the store could not read to keep its bytes through this write.
        store.writeFile (listPath);
    }
}

// Static so that tests can replace it before an install starts; the default ends the JUCE
// application.
std::function<void()> MainContentComponent::quitApplication = [] { juce::JUCEApplicationBase::quit(); };

// The tooltip window gets no parent and a 700 ms delay before a tip shows; it is then added as a
// child of this component.
MainContentComponent::MainContentComponent()
    : installWorker (this),
      tooltipWindow (nullptr, 700)
{
    welcomePage.owner = this;
    finishedPage.owner = this;
    optionsPage.owner = this;

    setSize (600, 520);

    // Taken once here, so a testing executable for ApplicationBundle must be set before a
    // controller is built.
    sourcePath = ApplicationBundle::installSourceFolder().getFullPathName();

    // Only the welcome page starts visible; the other two are added hidden and swapped in as the
    // stage changes.
    addAndMakeVisible (welcomePage);
    addChildComponent (finishedPage);
    finishedPage.exitButton->setVisible (false);
    addChildComponent (optionsPage);
    addAndMakeVisible (tooltipWindow);
    tooltipWindow.setAlwaysOnTop (true);

    welcomePage.updateReadme (sourcePath + "/" + "readme.txt");
    checkVersionFile();
}

MainContentComponent::~MainContentComponent() = default;

void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffeeddff));
}

void MainContentComponent::resized()
{
    welcomePage.setBounds (getLocalBounds());
    finishedPage.setBounds (getLocalBounds());
    optionsPage.setBounds (getLocalBounds());
}

// An empty array for a missing file, which callers treat as every line empty; the tests feed LF,
// CR and CR LF endings through this alike.
juce::StringArray MainContentComponent::readSourceLines (const juce::String& fileName) const
{
    juce::StringArray lines;
    const juce::File file (sourcePath + "/" + fileName);
    if (file.existsAsFile())
        file.readLines (lines);
    return lines;
}

void MainContentComponent::checkVersionFile()
{
    const auto lines = readSourceLines ("version.txt");
    if (lines.isEmpty())
        return;

    welcomePage.productVersionLabel->setText (lines[0], juce::dontSendNotification);
    finishedPage.productVersionLabel->setText (lines[0], juce::dontSendNotification);
    optionsPage.productVersionLabel->setText (lines[0], juce::dontSendNotification);
}

// Stage 0 leaves the welcome page; any other stage value records the fields and installs.
void MainContentComponent::nextStageWindow()
{
    if (stage == 0)
    {
        leaveWelcomeStage();
        return;
    }

    // The lists are written before the blocking install, so they hold the chosen folders whether
    // the install completes or is canceled.
    writeBackInstallPaths();
    runInstall();
}

void MainContentComponent::leaveWelcomeStage()
{
    // Only the marker's existence counts. On a case-sensitive file system it is a file of its
    // own beside "version.txt"; on the platform's default one they are the same file.
    if (juce::File (sourcePath + "/" + "Version.txt").existsAsFile())
    {
        stage = 1;
        checkVersionFile();
        welcomePage.setVisible (false);
        optionsPage.setVisible (true);
        prefillInstallPaths();
    }
    else
    {
        juce::AlertWindow::showMessageBox (juce::AlertWindow::WarningIcon, "Error!",
                                           "The selected source install folder does not have the required files!\n"
                                           "Browse to the correct installation folder and try again.",
                                           juce::String(), nullptr);
    }

    repaint();
}

void MainContentComponent::prefillInstallPaths()
{
    const auto paths = readSourceLines ("paths.txt");

    auto plugins = lineOf (paths, defaultPluginsLine);
    auto data = lineOf (paths, defaultDataLine);
    juce::String skelda (noOptionalFolder);
    juce::String user (noOptionalFolder);

    const auto firstList = lineOf (paths, firstListLine);
    // A default File never exists, so an empty, relative or overlong line skips the list.
    if (PathText::toFile (firstList).existsAsFile())
    {
        plistManager store;
        store.readFile (firstList);
        plugins = store.getKey (pluginsKey);
        skelda = store.getKey (skeldaKey);
        user = store.getKey (userKey);
    }

    const auto secondList = lineOf (paths, secondListLine);
    if (PathText::toFile (secondList).existsAsFile())
    {
        plistManager store;
        store.readFile (secondList);
        data = store.getKey (dataKey);
    }

    optionsPage.pluginsFolder->setText (plugins, juce::dontSendNotification);
    optionsPage.dataFolder->setText (data, juce::dontSendNotification);
    optionsPage.sklFolder->setText (skelda, juce::dontSendNotification);
    optionsPage.userFolder->setText (user, juce::dontSendNotification);
}

void MainContentComponent::writeBackInstallPaths()
{
    const auto paths = readSourceLines ("paths.txt");

    recordInList (lineOf (paths, firstListLine),
                  { { skeldaKey, optionsPage.sklFolder->getText (false) },
                    { pluginsKey, optionsPage.pluginsFolder->getText (false) },
                    { userKey, optionsPage.userFolder->getText (false) } });

    recordInList (lineOf (paths, secondListLine),
                  { { dataKey, optionsPage.dataFolder->getText (false) } });
}

void MainContentComponent::runInstall()
{
    stage = 2;
    optionsPage.setVisible (false);
    finishedPage.setVisible (true);
    repaint();

    installWorker.resetUserSettings = optionsPage.resetSoftware->getToggleState();
    installWorker.replaceAllFiles = optionsPage.replaceFiles->getToggleState();
    // Only the data and plugins folders go to the worker; the optional folders are only recorded
    // in the first list.
    installWorker.dataPath = optionsPage.dataFolder->getText (false);
    installWorker.pluginsPath = optionsPage.pluginsFolder->getText (false);
    installWorker.sourcePath = sourcePath;

    finishedPage.textEditor->setText ("Source Path: " + installWorker.sourcePath
                                          + "\nDestination Plugins Path: " + installWorker.pluginsPath
                                          + "\nDestination Data Path: " + installWorker.dataPath
                                          + (optionsPage.replaceFiles->getToggleState() ? "\nReplace files" : "\nUpdate files"),
                                      false);
    finishedPage.textEditor->repaint();

    installRunning = true;
    const bool completed = installWorker.runThread (juce::Thread::Priority::normal);
    installRunning = false;

    // The worker closes its log after a complete run; after a stop it is left to us.
    if (installWorker.logStream != nullptr)
    {
        installWorker.logStream->flush();
        installWorker.logStream = nullptr;
    }

    juce::StringArray logLines;
    if (installWorker.logFile.existsAsFile())
        installWorker.logFile.readLines (logLines);
    // The log has been read: remove it now, so that none is left behind whatever happens next.
    installWorker.logFile.deleteFile();

    const auto log = logLines.joinIntoString ("\n");

    // A canceled run puts its notice before and after the log, so it shows at both ends of a long
    // text.
    if (completed)
        finishedPage.textEditor->setText ("> Installation completed\n\n" + log, false);
    else
        finishedPage.textEditor->setText ("> Install canceled by user!\n\n" + log + "\n\n> Install canceled by user!", false);
    finishedPage.textEditor->repaint();

    // After a quit request no box is shown and the exit button stays hidden; the application ends
    // straight away.
    if (quitRequestedDuringInstall)
    {
        quitApplication();
        return;
    }

    if (completed)
        juce::AlertWindow::showMessageBox (juce::AlertWindow::InfoIcon, "Finished", "Installation Completed",
                                           juce::String(), nullptr);
    else
        juce::AlertWindow::showMessageBox (juce::AlertWindow::WarningIcon, "Canceled!", "Installation Canceled by User!",
                                           juce::String(), nullptr);

    finishedPage.exitButton->setVisible (true);
    repaint();
}

// Returns false while an install runs; the quit is then carried out by runInstall through
// quitApplication once runThread returns.
bool MainContentComponent::canQuitNow()
{
    if (! installRunning)
        return true;

    // Stop the worker the way the Cancel button does: dismiss its progress window.
    quitRequestedDuringInstall = true;
    if (auto* modal = juce::Component::getCurrentlyModalComponent())
        modal->exitModalState (0);
    return false;
}
