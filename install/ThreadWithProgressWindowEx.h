#pragma once
// Provisional interface; the engine replaces this file.
#include <juce_gui_basics/juce_gui_basics.h>
class MainContentComponent;
class ThreadWithProgressWindowEx : public juce::ThreadWithProgressWindow
{
public:
    explicit ThreadWithProgressWindowEx (MainContentComponent* ownerToUse);
    ~ThreadWithProgressWindowEx() override;
    void run() override;
    juce::String processFile (juce::String destinationFolder, juce::File sourceFile, bool isPluginBundle, bool alwaysReplace);
    bool updateLog (juce::String text, bool countAsProcessed);

    MainContentComponent* owner;
    juce::File logFile;
    std::unique_ptr<juce::FileOutputStream> logStream;
    bool resetUserSettings = false;
    bool replaceAllFiles = false;
    juce::String sourcePath, dataPath, pluginsPath;
    int totalFiles = 0, processedFiles = 0, updatedFiles = 0;
};
