#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Turns SIGTERM into a quit request on the message thread.

    The system asks a program to end with SIGTERM (at log-out or shut-down, or a `kill`), and
    left alone that ends the process at once, in the middle of an install. The signal handler
    only raises a flag; a timer on the message thread sees it and asks for the quit, so the
    install can stop the way the Cancel button stops it. The timer keeps running inside the
    modal loops of the progress window and the message boxes. */
class QuitSignalWatcher final : private juce::Timer
{
public:
    explicit QuitSignalWatcher (std::function<void()> onQuitRequested);
    ~QuitSignalWatcher() override;

private:
    void timerCallback() override;

    std::function<void()> onQuitRequested;

    JUCE_DECLARE_NON_COPYABLE (QuitSignalWatcher)
};
