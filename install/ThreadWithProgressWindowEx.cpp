#include "ThreadWithProgressWindowEx.h"
ThreadWithProgressWindowEx::ThreadWithProgressWindowEx (MainContentComponent* o)
    : juce::ThreadWithProgressWindow ("... Installing ...", true, true, 10000, juce::String(), nullptr), owner (o) {}
ThreadWithProgressWindowEx::~ThreadWithProgressWindowEx() { logStream = nullptr; }
void ThreadWithProgressWindowEx::run() {}
juce::String ThreadWithProgressWindowEx::processFile (juce::String, juce::File, bool, bool) { return {}; }
bool ThreadWithProgressWindowEx::updateLog (juce::String, bool) { return threadShouldExit(); }
