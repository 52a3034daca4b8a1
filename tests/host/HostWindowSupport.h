#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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

/** What an AudioThread plays: fills the stereo block that starts at firstSample. */
using Programme = std::function<void (juce::AudioBuffer<float>& block, juce::int64 firstSample)>;

/** A sine at -6 dBFS: at the default threshold of -18 dB it is pressed by several dB. */
void steadySine (juce::AudioBuffer<float>& block, juce::int64 firstSample);

/** How an AudioThread spaces its blocks: with a short rest between them, faster than a device
    would (the tests want many blocks soon), or at the pace of a real device (what it costs). */
enum class Pace
{
    restBetweenBlocks,
    realTime
};

/** Plays a programme through the prepared plug-in on a thread of its own while it lives,
    counting the blocks and noting any output sample that is not finite. */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& plugin, Programme programme = steadySine, Pace pace = Pace::restBetweenBlocks);
    ~AudioThread();

    std::atomic<int> blocks { 0 };
    std::atomic<bool> silentOrBroken { false };

private:
    void run();

    juce::AudioPluginInstance& plugin;
    const Programme programme;
    const Pace pace;
    std::atomic<bool> stop { false };
    std::thread thread;
};

/** Runs body on a virtual desktop of the given size (DISPLAY and HOME point at it), on this
    thread, which becomes JUCE's message thread; body's result, or 1 when Xvfb did not start. */
int runOnDesktop (const char* screenSize, const std::function<int (const TestDesktop&)>& body);
} // namespace ob::test
