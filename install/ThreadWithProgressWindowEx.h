#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "install/ItemCopier.h"
#include "install/TreeWalker.h"

#include <memory>
#include <string>

class MainContentComponent;

/**
    The install worker: on its own thread, behind a modal progress window, it installs the
    plug-ins and data files of the source tree and writes one log line for each entry.

    The controller sets the install settings, calls runThread, and afterwards reads and deletes
    `logFile` (closing `logStream` first if a cancelled run left it open).
*/
class ThreadWithProgressWindowEx : public juce::ThreadWithProgressWindow
{
public:
    explicit ThreadWithProgressWindowEx (MainContentComponent* owner);
    ~ThreadWithProgressWindowEx() override;

    /** The whole install: counting pass, plug-ins, data files, optional reset, totals. */
    void run() override;

    /** Installs one entry into `destinationFolder` and returns its log line (it writes nothing
        itself). Plug-in entries weigh 5 in the counters, data files 1. */
    juce::String processFile (juce::String destinationFolder, juce::File sourceFile, bool isPluginBundle, bool alwaysReplace);

    /** Writes one line (a "\n" inside starts another) and, for an entry's line, moves the
        progress bar. Returns true when the run has been asked to stop. */
    bool updateLog (juce::String text, bool countAsProcessed);

    MainContentComponent* owner;
    juce::File logFile;
    std::unique_ptr<juce::FileOutputStream> logStream;
    bool resetUserSettings = false;
    bool replaceAllFiles = false;
    juce::String sourcePath, dataPath, pluginsPath;
    int totalFiles = 0, processedFiles = 0, updatedFiles = 0;

private:
    bool installPlugins();
    bool installDataFiles();
    TreeWalker::Unlisted reportUnlisted();
    bool handle (const std::string& destinationFolder, const TreeWalker::Entry&, bool isPluginBundle, bool alwaysReplace);

    /** processFile for a source named by its folder and name, into a destination folder given
        as a full path (empty when the chosen folder is no full path). */
    juce::String installEntry (const std::string& destinationFolder, ItemCopier::Place source, bool sourceListedAsFile,
                               bool isPluginBundle, bool alwaysReplace);

    ItemCopier copier;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThreadWithProgressWindowEx)
};
