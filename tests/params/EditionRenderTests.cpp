#include "Plugin.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int squarePeriod = 96; // 500 Hz

float dbToGain (double db) { return (float) std::pow (10.0, db / 20.0); }
double gainToDb (double gain) { return 20.0 * std::log10 (gain); }

/** The edition as the shell gets it: the descriptor's factory, prepared at 48 kHz in stereo. */
struct Edition
{
    Edition()
    {
        engine->prepare (sampleRate, blockSize, 2);

        for (const auto& spec : descriptor.paramSpecs)
            hostValues.push_back (spec.defaultValue);
    }

    void set (const char* id, float value)
    {
        for (size_t i = 0; i < descriptor.paramSpecs.size(); ++i)
            if (descriptor.paramSpecs[i].id == id)
                hostValues[i] = value;
    }

    /** Feeds `blocks` blocks of the signal x(n) to both channels; returns the last block. */
    template <typename Signal>
    juce::AudioBuffer<float> render (int blocks, Signal&& x)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        engine->latencyFor (hostValues.data());

        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, x (b * blockSize + i));

            engine->process (buffer, hostValues.data(), &host);
        }

        return buffer;
    }

    ob::ProductDescriptor descriptor = ruva::makeProductDescriptor();
    std::unique_ptr<ob::Engine> engine = descriptor.engineFactory();
    std::vector<float> hostValues;
    ob::HostInfo host;
};

auto squareWave (float amplitude)
{
    return [amplitude] (int n)
    { return (n % squarePeriod) < squarePeriod / 2 ? amplitude : -amplitude; };
}

/** The output level of a constant-magnitude block: every sample's magnitude in dBFS must agree. */
void expectConstantLevel (const juce::AudioBuffer<float>& out, double expectedDb, double toleranceDb, const std::string& label)
{
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const auto db = gainToDb (std::abs (out.getSample (ch, i)));
            ASSERT_NEAR (db, expectedDb, toleranceDb) << label << ", channel " << ch << " sample " << i;
        }
}

TEST (EditionRender, DefaultsCompressALoudSquareWaveAndAddTheAutoMakeUp)
{
    // -8 dBFS is 10 dB over the -18 dB threshold, past the 8 dB knee: 3:1 leaves 10/3 dB over,
    // and the fixed auto make-up adds back half of what full scale loses (+6 dB).
    Edition edition;
    const auto out = edition.render (200, squareWave (dbToGain (-8.0)));
    expectConstantLevel (out, -8.6667, 5.0e-4, "square at -8 dBFS");
}

TEST (EditionRender, HostValuesReachTheCompressor)
{
    struct Case
    {
        const char* label;
        const char* id;
        float value;
        double expectedDb;
    };

    const Case cases[] = {
        // With the threshold at 0 dB, -8 dBFS lies under the knee; the auto make-up is half of
        // the 2/3 dB that full scale loses in the knee.
        { "threshold 0 dB", "thr", 0.0f, -8.0 + 1.0 / 3.0 },
        { "ratio 1:1", "ratio", 1.0f, -8.0 },
        // 2:1 halves the 10 dB over; full scale loses 9 dB, so the make-up is 4.5 dB.
        { "ratio 2:1", "ratio", 2.0f, -8.0 - 5.0 + 4.5 },
        { "output -6 dB", "out", -6.0f, -8.6667 - 6.0 },
        { "output +12 dB", "out", 12.0f, -8.6667 + 12.0 },
        { "bypass on", "bypass", 1.0f, -8.0 },
    };

    for (const auto& c : cases)
    {
        Edition edition;
        edition.set (c.id, c.value);
        const auto out = edition.render (200, squareWave (dbToGain (-8.0)));
        expectConstantLevel (out, c.expectedDb, 5.0e-4, c.label);
    }
}

TEST (EditionRender, QuietSignalsComeOutSixDecibelsLouder)
{
    // Below the knee's lower edge (-22 dBFS at the defaults) nothing is reduced, and the auto
    // make-up of +6 dB applies from the very first sample.
    const double levels[] = { -22.5, -24.0, -30.0, -40.0, -60.0, -90.0 };
    const auto makeUp = std::pow (10.0, 6.0 / 20.0);

    for (const auto level : levels)
    {
        const auto amplitude = dbToGain (level);
        const auto sine = [amplitude] (int n)
        { return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * n / sampleRate); };
        const auto square = squareWave (amplitude);

        for (const bool useSquare : { true, false })
        {
            Edition edition;
            juce::AudioBuffer<float> buffer (2, blockSize);

            for (int b = 0; b < 20; ++b)
            {
                juce::AudioBuffer<float> input (2, blockSize);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto n = b * blockSize + i;
                        input.setSample (ch, i, useSquare ? square (n) : sine (n));
                    }

                buffer.makeCopyOf (input, true);
                edition.engine->process (buffer, edition.hostValues.data(), &edition.host);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto x = (double) input.getSample (ch, i);
                        ASSERT_NEAR (buffer.getSample (ch, i), x * makeUp, 3.0e-7 * std::abs (x) + 1.0e-30)
                            << (useSquare ? "square" : "sine") << " at " << level << " dBFS, block " << b
                            << " channel " << ch << " sample " << i;
                    }
            }
        }
    }
}

TEST (EditionRender, LatencyIsZeroForAnyHostValues)
{
    Edition edition;
    std::vector<std::vector<float>> vectors;

    const auto& specs = edition.descriptor.paramSpecs;
    std::vector<float> lows, highs;
    for (const auto& spec : specs)
    {
        lows.push_back (spec.minValue);
        highs.push_back (spec.maxValue);
    }

    vectors.push_back (edition.hostValues);
    vectors.push_back (lows);
    vectors.push_back (highs);

    // A deterministic sweep across every range.
    juce::Random random (1234);
    for (int k = 0; k < 200; ++k)
    {
        std::vector<float> v;
        for (const auto& spec : specs)
            v.push_back (spec.minValue + (spec.maxValue - spec.minValue) * random.nextFloat());
        vectors.push_back (v);
    }

    // Values no host should send still leave the fixed Clean model and lookahead in charge.
    vectors.push_back ({ 1.0e9f, -5.0f, 1.0e6f, -1.0f, 99.0f, 7.0f });
    vectors.push_back (std::vector<float> (6, std::numeric_limits<float>::quiet_NaN()));

    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();

    for (size_t k = 0; k < vectors.size(); ++k)
    {
        EXPECT_EQ (edition.engine->latencyFor (vectors[k].data()), 0) << "vector " << k;
        EXPECT_EQ (edition.engine->latency(), 0) << "vector " << k;

        edition.engine->process (buffer, vectors[k].data(), &edition.host);
        EXPECT_EQ (edition.engine->latency(), 0) << "after rendering vector " << k;
    }
}

TEST (EditionRender, TheCompressorKeepsTheBaseOperations)
{
    Edition edition;
    EXPECT_EQ (edition.engine->tailSeconds (edition.hostValues.data()), 0.0);
    EXPECT_TRUE (edition.engine->saveState().isEmpty());

    edition.engine->loadState ("<anything/>");
    EXPECT_TRUE (edition.engine->saveState().isEmpty());

    // The loaded text changed nothing: the defaults still compress as before.
    const auto out = edition.render (200, squareWave (dbToGain (-8.0)));
    expectConstantLevel (out, -8.6667, 5.0e-4, "after loadState");
}

TEST (EditionRender, ProcessRequestsNoMemory)
{
    Edition edition;
    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto square = squareWave (dbToGain (-8.0));

    for (int i = 0; i < blockSize; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, square (i));

    edition.engine->process (buffer, edition.hostValues.data(), &edition.host);

    ob::test::AllocationCounter counter;
    for (int b = 0; b < 50; ++b)
    {
        edition.engine->process (buffer, edition.hostValues.data(), &edition.host);
        edition.engine->updateParameters (edition.hostValues.data());
    }

    EXPECT_EQ (counter.count(), 0);
}
} // namespace
