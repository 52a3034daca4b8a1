#include "HostWindowSupport.h"

#include <support/MessagePump.h>

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace ob::test
{
int ignoreXErrors (Display*, XErrorEvent*)
{
    return 0;
}

juce::Image grabScreen (Display* x, juce::Rectangle<int> area)
{
    juce::Image out (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    XImage* image = XGetImage (x, DefaultRootWindow (x), area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    if (image == nullptr)
        return out;

    for (int row = 0; row < area.getHeight(); ++row)
        for (int col = 0; col < area.getWidth(); ++col)
        {
            const auto p = XGetPixel (image, col, row);
            out.setPixelAt (col, row, juce::Colour ((juce::uint8) (p >> 16), (juce::uint8) (p >> 8), (juce::uint8) p));
        }

    XDestroyImage (image);
    return out;
}

void movePointer (Display* x, juce::Point<int> to, int waitMs)
{
    XTestFakeMotionEvent (x, -1, to.x, to.y, 0);
    XFlush (x);
    pumpMessages (waitMs);
}

void pressButton (Display* x, bool down, int waitMs)
{
    XTestFakeButtonEvent (x, 1, down ? True : False, 0);
    XFlush (x);
    pumpMessages (waitMs);
}

void click (Display* x, juce::Point<int> at)
{
    movePointer (x, at, 100);
    pressButton (x, true, 100);
    pressButton (x, false, 100);
}

void steadySine (juce::AudioBuffer<float>& block, juce::int64 firstSample)
{
    for (int i = 0; i < block.getNumSamples(); ++i)
        for (int c = 0; c < block.getNumChannels(); ++c)
            block.setSample (c, i, 0.5f * std::sin ((float) (firstSample + i) * 0.05f));
}

AudioThread::AudioThread (juce::AudioPluginInstance& p, Programme prog, Pace pc)
    : plugin (p), programme (std::move (prog)), pace (pc), thread ([this]
                                                                   { run(); }) {}

AudioThread::~AudioThread()
{
    stop.store (true);
    thread.join();
}

void AudioThread::run()
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::int64 n = 0;
    const auto blockTime = std::chrono::duration<double> (buffer.getNumSamples() / plugin.getSampleRate());
    auto due = std::chrono::steady_clock::now();

    while (! stop.load())
    {
        programme (buffer, n);
        n += buffer.getNumSamples();
        plugin.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    silentOrBroken.store (true);

        blocks.fetch_add (1);

        if (pace == Pace::realTime)
        {
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockTime);
            std::this_thread::sleep_until (due);
        }
        else
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }
}

int runOnDesktop (const char* screenSize, const std::function<int (const TestDesktop&)>& body)
{
    const TestDesktop desktop (screenSize);

    if (! desktop.isReady())
    {
        std::fprintf (stderr, "Xvfb did not start\n");
        return 1;
    }

    const juce::ScopedJuceInitialiser_GUI juceRunning;
    return body (desktop);
}
} // namespace ob::test
