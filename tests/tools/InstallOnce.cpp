// Runs the install worker once, without its window, from the command line, then prints the
// install log and removes it, as the installer's finished page would. It lets a test run the
// very worker the installer runs as another user, several at once, or kill it midway.
//
//   orvalo-install-once <source folder> <plug-ins folder> <data folder> [--replace] [--reset]
//
// Exit status: 0 after a run that ended by itself, 2 for wrong arguments.

#include "install/ThreadWithProgressWindowEx.h"

#include <cstdio>
#include <cstring>

namespace
{
    juce::JUCEApplicationBase* noApplication() { return nullptr; }
}

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf (stderr, "usage: %s <source> <plug-ins folder> <data folder> [--replace] [--reset]\n", argv[0]);
        return 2;
    }

    bool replace = false, reset = false;
    for (int i = 4; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--replace") == 0)
            replace = true;
        else if (std::strcmp (argv[i], "--reset") == 0)
            reset = true;
        else
        {
            std::fprintf (stderr, "unknown option: %s\n", argv[i]);
            return 2;
        }
    }

    // The worker owns its (never shown) progress window, so an X display is needed. Passing
    // for a standalone application makes JUCE install its X error handler, so that a harmless
    // X error does not end the process.
    juce::JUCEApplicationBase::createInstance = &noApplication;
    juce::ScopedJuceInitialiser_GUI juce;

    ThreadWithProgressWindowEx worker (nullptr);
    worker.resetUserSettings = reset;
    worker.replaceAllFiles = replace;
    worker.sourcePath = juce::String::fromUTF8 (argv[1]);
    worker.pluginsPath = juce::String::fromUTF8 (argv[2]);
    worker.dataPath = juce::String::fromUTF8 (argv[3]);

    worker.run();

    // The raw bytes of the log, line ends included, so the caller sees exactly what was written.
    juce::MemoryBlock log;
    worker.logFile.loadFileAsData (log);
    std::fwrite (log.getData(), 1, log.getSize(), stdout);
    std::fflush (stdout);
    worker.logFile.deleteFile();
    return 0;
}
