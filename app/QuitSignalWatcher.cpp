/*
 * The SIGTERM handler only sets an atomic flag. A JUCE timer polls that flag every 100 ms on the
 * message thread and runs the callback there.
 */
#include "QuitSignalWatcher.h"

#include <atomic>
#include <csignal>

namespace
{
    std::atomic<bool> terminationRequested { false };

    // Only async-signal-safe work here: raise the flag.
    void onTerminationSignal (int)
    {
        terminationRequested = true;
    }

    constexpr int pollIntervalMs = 100;
}

QuitSignalWatcher::QuitSignalWatcher (std::function<void()> callback)
    : onQuitRequested (std::move (callback))
{
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset (&action.sa_mask);
    sigaction (SIGTERM, &action, nullptr);
    startTimer (pollIntervalMs);
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    stopTimer();
    std::signal (SIGTERM, SIG_DFL);
}

void QuitSignalWatcher::timerCallback()
{
    // exchange clears the flag as it reads it, so several signals between two ticks give one
    // callback.
    if (terminationRequested.exchange (false) && onQuitRequested)
        onQuitRequested();
}
