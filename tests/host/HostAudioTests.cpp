/*
 * Plays signals block by block through a freshly loaded plug-in and judges the output from the
 * host's side. Level tests feed a square wave, mostly through settledPeaks, which leaves the
 * detector time to settle, and compare the final peak with staticCurveDb, computed here
 * independently, within 0.02 dB. Further checks demand finite samples, equal channels or, under
 * bypass, the exact input. A layout is set before prepareToPlay, and audio runs only after it.
 */
#include "HostFixture.h"

#include <cmath>
#include <limits>

namespace ob::test
{
namespace
{
using Set = juce::AudioChannelSet;

/** The static curve at the defaults: threshold -18 dB, ratio 3, an 8 dB knee, and the auto
    make-up of half of what a full-scale signal loses (+6 dB). Level in, level out, in dB. */
double staticCurveDb (double levelDb)
{
    const auto knee = 8.0;
    const auto d = levelDb + 18.0;
    // The knee joins its two neighbours without a step: at d = -4 the square gives 0, at d = 4 it
    // gives 64 / 16 = 4. At -18 dB in, d is 0, over is 1, the reduction -0.67 dB and the level out
    // -12.67 dB.
    const auto over = 2.0 * d <= -knee ? 0.0 : (2.0 * d >= knee ? d : (d + 0.5 * knee) * (d + 0.5 * knee) / (2.0 * knee));
    const auto reduction = std::max (-60.0, (1.0 - 1.0 / 3.0) * -over);
    return levelDb + reduction + 6.0;
}

// Silence gives minus infinity, which no EXPECT_NEAR accepts, so a mute output cannot pass as a
// level.
double toDb (double gain) { return 20.0 * std::log10 (gain); }

/** A square wave of the given peak: a peak detector reads it as one steady level. */
void fillSquare (juce::AudioBuffer<float>& buffer, int channels, float peak, juce::int64& phase)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++phase)
    {
        // 24 samples of each sign make a period of 48, 1 kHz at 48 kHz. The magnitude never
        // changes, so even a block of one sample carries the full level; phase runs on across
        // blocks and keeps the wave whole.
        const auto v = (phase / 24) % 2 == 0 ? peak : -peak;

        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, v);
    }
}

float peakOf (const juce::AudioBuffer<float>& buffer, int channel)
{
    return buffer.getMagnitude (channel, 0, buffer.getNumSamples());
}

// Looks at each sample, because a NaN can slip through the comparisons of a peak search.
bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;

    return true;
}

bool setLayout (juce::AudioPluginInstance& plugin, const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return plugin.setBusesLayout (layout);
}

/** Runs a square wave of the given peak through the plug-in for two seconds in blocks of
    blockSize and returns the output peak of the last block, per channel. */
std::vector<float> settledPeaks (juce::AudioPluginInstance& plugin, int inChannels, int bufferChannels, float peak, int blockSize)
{
    juce::AudioBuffer<float> buffer (bufferChannels, blockSize);
    juce::MidiBuffer midi;
    juce::int64 phase = 0;
    // The quotient is cut and one block added: 96000 / 512 = 187.5 gives 188 blocks, never less
    // than two seconds at 48 kHz.
    const auto blocks = (int) (2.0 * 48000.0 / blockSize) + 1;

    for (int b = 0; b < blocks; ++b)
    {
        // processBlock writes in place, so without this the last output would come back as input
        // on channels fillSquare leaves alone.
        buffer.clear();
        fillSquare (buffer, inChannels, peak, phase);
        plugin.processBlock (buffer, midi);
    }

    std::vector<float> peaks;

    for (int c = 0; c < bufferChannels; ++c)
        peaks.push_back (peakOf (buffer, c));

    return peaks;
}

// The knee spans -22 to -14 dB, so both its ends, its middle and the straight parts on either side
// are hit.
const double curveLevels[] { -48.0, -30.0, -22.0, -20.0, -18.0, -16.0, -14.0, -10.0, -6.0, 0.0 };
} // namespace

TEST (HostAudio, FollowsTheStaticCurveAtTheDefaults)
{
    for (const auto levelDb : curveLevels)
    {
        // A new instance per level, so that no gain reduction left from the previous level reaches
        // the next.
        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, 512);

        const auto peak = (float) std::pow (10.0, levelDb / 20.0);
        const auto peaks = settledPeaks (*plugin, 2, 2, peak, 512);

        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (toDb (peaks[(size_t) c]), staticCurveDb (levelDb), 0.02) << "input at " << levelDb << " dB, channel " << c;

        plugin->releaseResources();
    }
}

TEST (HostAudio, RunsMonoToMono)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (setLayout (*plugin, Set::mono(), Set::mono()));
    plugin->prepareToPlay (48000.0, 256);

    const auto peaks = settledPeaks (*plugin, 1, 1, 0.5f, 256);
    // 0.5 is -6.02 dB, 11.98 dB over the threshold: 7.99 dB of reduction and 6 dB of make-up leave
    // about -8.01 dB.
    EXPECT_NEAR (toDb (peaks[0]), staticCurveDb (toDb (0.5)), 0.02);
}

TEST (HostAudio, FeedsAMonoInputToBothOutputChannelsAlike)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (setLayout (*plugin, Set::mono(), Set::stereo()));
    plugin->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (7);

    for (int b = 0; b < 400; ++b)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            buffer.setSample (0, i, random.nextFloat() * 1.6f - 0.8f);
            buffer.setSample (1, i, 0.123f); // what was on the unused channel must not matter
        }

        plugin->processBlock (buffer, midi);

        // Exact equality on noise: any difference in gain or timing between the channels would
        // show.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i)) << "block " << b << ", sample " << i;
    }

    const auto peaks = settledPeaks (*plugin, 1, 2, 0.5f, 256);
    EXPECT_NEAR (toDb (peaks[0]), staticCurveDb (toDb (0.5)), 0.02);
    EXPECT_EQ (peaks[0], peaks[1]);
}

// A VST3 host must not send more samples than it announced at set-up: JUCE's wrapper copies
// every block into scratch channels of the announced size. Longer blocks than prepared are
// therefore shown on the processor itself (shell tests); here the host re-prepares for them.
TEST (HostAudio, ProcessesBlocksOfAnySizeUpToTheAnnouncedOneAndAfterAReprepare)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 64);

    juce::MidiBuffer midi;
    juce::int64 phase = 0;

    // The sizes rise and fall without a new prepare, the largest being the announced 64, while
    // phase goes on through all of them.
    for (const auto size : { 64, 1, 17, 63, 2, 64 })
    {
        juce::AudioBuffer<float> buffer (2, size);

        for (int b = 0; b < 20; ++b)
        {
            fillSquare (buffer, 2, 0.25f, phase);
            plugin->processBlock (buffer, midi);
            ASSERT_TRUE (allFinite (buffer)) << "block size " << size;
        }
    }

    plugin->releaseResources();
    plugin->prepareToPlay (48000.0, 3000);

    const auto peaks = settledPeaks (*plugin, 2, 2, 0.25f, 3000);
    EXPECT_NEAR (toDb (peaks[0]), staticCurveDb (toDb (0.25)), 0.02);
    EXPECT_NEAR (toDb (peaks[1]), staticCurveDb (toDb (0.25)), 0.02);
}

TEST (HostAudio, ProcessesBlocksOfOneSample)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 1);

    juce::AudioBuffer<float> buffer (2, 1);
    juce::MidiBuffer midi;
    juce::int64 phase = 0;
    float settled = 0.0f;

    for (int i = 0; i < 48000; ++i)
    {
        fillSquare (buffer, 2, 0.5f, phase);
        plugin->processBlock (buffer, midi);
        ASSERT_TRUE (allFinite (buffer)) << "sample " << i;

        // Each block's peak is a single sample, so the largest of the last 1000 is taken, after
        // nearly a second of settling.
        if (i >= 47000)
            settled = std::max (settled, peakOf (buffer, 0));
    }

    EXPECT_NEAR (toDb (settled), staticCurveDb (toDb (0.5)), 0.02);
}

TEST (HostAudio, TurnsNonFiniteInputIntoFiniteOutputAndRecovers)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    // The last two are finite but huge: squared in float, 1e30 already overflows to infinity.
    const float bad[] { std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(),
                        1.0e30f,
                        -std::numeric_limits<float>::max() };

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (3);

    for (int b = 0; b < 50; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, random.nextInt (8) == 0 ? bad[random.nextInt ((int) std::size (bad))] : random.nextFloat() - 0.5f);

        plugin->processBlock (buffer, midi);
        ASSERT_TRUE (allFinite (buffer)) << "block " << b;
    }

    // A NaN or a huge level kept in the state would still show here, after two seconds of ordinary
    // signal.
    const auto peaks = settledPeaks (*plugin, 2, 2, 0.5f, 512);
    EXPECT_NEAR (toDb (peaks[0]), staticCurveDb (toDb (0.5)), 0.02);
}

TEST (HostAudio, BypassPassesTheInputExactly)
{
    for (const bool onBeforePrepare : { true, false })
    {
        SCOPED_TRACE (onBeforePrepare ? "bypass on before prepare" : "bypass switched on while running");

        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        auto* bypass = plugin->getBypassParameter();
        ASSERT_NE (bypass, nullptr);

        if (onBeforePrepare)
            bypass->setValueNotifyingHost (1.0f);

        plugin->prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::AudioBuffer<float> input (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (11);

        // 200 blocks are about two seconds; the switch lands within a quarter of one.
        for (int b = 0; b < 200; ++b)
        {
            if (! onBeforePrepare && b == 20)
                bypass->setValueNotifyingHost (1.0f);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    input.setSample (c, i, random.nextFloat() * 1.8f - 0.9f);

            // The plug-in overwrites its buffer, so the comparison needs a copy of the input kept
            // apart.
            buffer.makeCopyOf (input);
            plugin->processBlock (buffer, midi);

            // Switched at block 20, the plug-in has 40 blocks, 20480 samples or about 0.43 s, to
            // finish the change before exactness is demanded; with bypass on from the start the
            // very first block counts.
            const auto mustBeExact = onBeforePrepare || b >= 60;

            if (! mustBeExact)
                continue;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << "block " << b << ", channel " << c << ", sample " << i;
        }
    }
}
} // namespace ob::test
