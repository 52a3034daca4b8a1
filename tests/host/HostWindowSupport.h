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

/** Plays a sine at -6 dBFS through the plug-in on a thread of its own while it lives (at the
    default threshold of -18 dB it is pressed by several dB), counting the blocks and noting any
    output sample that is not finite. With `swelling`, its level swells between -6 and -26 dBFS
    0.7 times a second, so that the reduction moves all the time. */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& plugin, bool swelling = false);
    ~AudioThread();

    std::atomic<int> blocks { 0 };
    std::atomic<bool> silentOrBroken { false };

private:
    void run();

    juce::AudioPluginInstance& plugin;
    const bool swelling;
    std::atomic<bool> stop { false };
    std::thread thread;
};

/** The main function of a host test that opens windows: the tests run on a virtual desktop of
    the given size, on this thread, which becomes JUCE's message thread. `started` sees the
    desktop before the first test. Listing the tests needs no display. */
int runOnTestDesktop (int argc, char** argv, const char* screenSize, const std::function<void (const TestDesktop&)>& started = {});
} // namespace ob::test
