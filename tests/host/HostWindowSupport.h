#pragma once

#include "HostFixture.h"

#include <support/VirtualDisplay.h>

#include <X11/Xlib.h>

#include <atomic>
#include <functional>
#include <thread>

namespace ob::test
{
/** An X error handler that lets a call on a window that has gone away simply fail. */
int ignoreXErrors (Display*, XErrorEvent*);

/** What the screen shows in an area, in screen pixels. */
juce::Image grabScreen (Display* x, juce::Rectangle<int> area);

/** Real pointer input through the X server's test extension, in screen pixels, each step
    followed by the message loop running for waitMs: a move, the first button going down or up,
    and a click of it. */
void movePointer (Display* x, juce::Point<int> to, int waitMs);
void pressButton (Display* x, bool down, int waitMs);
void click (Display* x, juce::Point<int> at);

/** Plays a sine at -6 dBFS through the plug-in on a thread of its own while it lives (at the
    default threshold of -18 dB it is pressed by several dB), counting the blocks and noting any
    output sample that is not finite. */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& plugin);
    ~AudioThread();

    std::atomic<int> blocks { 0 };
    std::atomic<bool> silentOrBroken { false };

private:
    void run();

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> stop { false };
    std::thread thread;
};

/** The main function of a host test that opens windows: the tests run on a virtual desktop of
    the given size, on this thread, which becomes JUCE's message thread. `started` sees the
    desktop before the first test. Listing the tests needs no display. */
int runOnTestDesktop (int argc, char** argv, const char* screenSize, const std::function<void (const TestDesktop&)>& started = {});
} // namespace ob::test
