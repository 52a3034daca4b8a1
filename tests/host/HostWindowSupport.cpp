/*
 * Feeds a plug-in generated audio from a second thread, and runs GoogleTest on a virtual desktop.
 * The two threads talk through atomics: a stop flag one way, a block count and a bad-sample flag,
 * never cleared here, the other.
 */
#include "HostWindowSupport.h"

#include <cmath>
#include <cstdio>

namespace ob::test
{
int ignoreXErrors (Display*, XErrorEvent*)
{
    // Xlib ignores the value; returning at all matters, since its default handler exits the
    // process.
    return 0;
}

// The thread is the last member declared, so the flags run() reads exist before it starts.
AudioThread::AudioThread (juce::AudioPluginInstance& p, bool swell) : plugin (p), swelling (swell), thread ([this]
                                                                                                            { run(); }) {}

AudioThread::~AudioThread()
{
    // Must precede the join, which would otherwise wait forever.
    stop.store (true);
    thread.join();
}

void AudioThread::run()
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::int64 n = 0;

    while (! stop.load())
    {
        // n carries on across blocks, keeping the sine's phase continuous.
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++n)
        {
            // 0.7 Hz at 48 kHz.
            const auto level = swelling ? 0.275f + 0.225f * std::sin ((float) n * 9.163e-5f) : 0.5f;

            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, level * std::sin ((float) n * 0.05f));
        }

        plugin.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    silentOrBroken.store (true);

        blocks.fetch_add (1);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

int runOnTestDesktop (int argc, char** argv, const char* screenSize, const std::function<void (const TestDesktop&)>& started)
{
    ::testing::InitGoogleTest (&argc, argv);

    if (onlyListsTests (argc, argv))
        return RUN_ALL_TESTS();

    const TestDesktop desktop (screenSize);

    if (! desktop.isReady())
    {
        std::fprintf (stderr, "Xvfb did not start\n");
        return 1;
    }

    if (started)
        started (desktop);

    // Destroyed before the desktop, so JUCE shuts down while its display still exists.
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    return RUN_ALL_TESTS();
}
} // namespace ob::test
