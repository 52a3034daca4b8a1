#include "EngineTestSupport.h"

#include <gtest/gtest.h>

namespace ruva::test
{
namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.141592653589793;

juce::Array<juce::var> frames (Engine& engine)
{
    juce::DynamicObject data;
    engine.publish (data);
    const auto post = data.getProperty ("post");
    return post.isArray() ? *post.getArray() : juce::Array<juce::var> {};
}

double field (const juce::var& frame, const char* key) { return (double) frame.getProperty (key, {}); }

std::vector<float> sine (double amplitude, double hz, int samples)
{
    std::vector<float> x ((size_t) samples);
    for (int i = 0; i < samples; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * hz * i / rate));
    return x;
}

TEST (Behaviour, StereoMeterFramesTakeBothChannelsAndStartAfresh)
{
    // The right channel alone is loud in the first frame; a long quiet stretch follows.
    Rig rig (rate, Params {}.set (autoGain, 0.0f).set (knee, 0.0f).set (att, 0.05f).set (rel, 10.0f));
    std::vector<float> l (256, 0.001f), r (256, 1.0f);
    rig.run (l, &r, 256);
    const auto first = frames (*rig.engine);
    std::vector<float> quietL (48000, 0.001f), quietR (48000, 0.002f);
    rig.run (quietL, &quietR, 256);
    const auto all = frames (*rig.engine);

    ASSERT_EQ (first.size(), 1);
    ASSERT_FALSE (all.isEmpty());
    const auto& loud = first.getFirst();
    EXPECT_FLOAT_EQ ((float) field (loud, "inPk"), 1.0f) << "the right channel's input";
    EXPECT_LT (field (loud, "outPk"), 1.0) << "the right channel's compressed output";
    EXPECT_GT (field (loud, "outPk"), 0.25);
    EXPECT_LT (field (loud, "gr"), -11.0);

    const auto& last = all.getLast();
    EXPECT_FLOAT_EQ ((float) field (last, "inPk"), 0.002f) << "the peaks start again each frame";
    EXPECT_FLOAT_EQ ((float) field (last, "outPk"), 0.002f);
    EXPECT_EQ (field (last, "gr"), 0.0) << "and so does the reduction";
}

TEST (Behaviour, GlidesAreLinearInsideTheirFirstSubBlock)
{
    // A quiet constant sees no reduction, so the output is the input times what the glides
    // give at each sample: wet = mix (1 - byp), g = gain + byp (1 - gain), then the listen
    // share towards the undelayed detector signal.
    struct Row
    {
        const char* what;
        Params before, after;
        bool listen;
        double outputAt63; // output over input at sample 63 of the first sub-block after the change
    };
    const auto k = 1.0 - std::exp (-128.0 / 960.0);
    const auto tt = 64.0 / 128.0;
    const auto plain = Params {}.set (autoGain, 0.0f);
    const auto g = fromDb (-6.0);
    const auto b = k * tt;
    const Row rows[] = {
        { "bypass on at -6 dB output", Params (plain).set (out, -6.0f), Params (plain).set (out, -6.0f).set (bypass, 1.0f), false, 1.0 + (1.0 - b) * (g + b * (1.0 - g) - 1.0) },
        { "mix 100 -> 0 at -6 dB output", Params (plain).set (out, -6.0f), Params (plain).set (out, -6.0f).set (mix, 0.0f), false, 1.0 + (1.0 - b) * (g - 1.0) },
        { "listen at -6 dB output", Params (plain).set (out, -6.0f), Params (plain).set (out, -6.0f), true, g + b * (1.0 - g) },
    };
    for (const auto& row : rows)
    {
        Rig rig (rate, row.before);
        rig.runConstant (0.001f, 48000, 128);
        rig.params = row.after;
        if (row.listen)
            rig.engine->onMessage (juce::JSON::parse (R"({"type":"set","k":"listen","v":true})"));
        const auto y = rig.runConstant (0.001f, 128, 128);
        EXPECT_NEAR (y[63] / 0.001, row.outputAt63, 1e-6) << row.what;
    }
}

TEST (Behaviour, ChangedAttackSlidesAcrossOneSubBlock)
{
    // Clean, hard knee: during an attack the gain follows the one-pole with the attack
    // coefficient moving linearly from 10 ms to 2 ms across the sub-block after the change.
    Rig rig (rate, Params {}.set (knee, 0.0f).set (autoGain, 0.0f).set (att, 10.0f));
    rig.runConstant (0.001f, 1280, 128);
    const auto target = reduction (0, ampDb * std::log (1.0 + 1e-6), -18.0, 3.0, 0.0, 60.0);
    auto y = rig.runConstant (1.0f, 128, 128);
    auto gDb = ampDb * std::log ((double) y[127]);
    rig.params.set (att, 2.0f);
    y = rig.runConstant (1.0f, 256, 128);
    const auto c10 = onePole (10.0, rate);
    const auto c2 = onePole (2.0, rate);
    for (int i = 0; i < 256; ++i)
    {
        const auto aA = i < 128 ? c10 + (c2 - c10) * (i + 1) / 128.0 : c2;
        gDb = gDb + aA * (target - gDb);
        ASSERT_NEAR (ampDb * std::log ((double) y[(size_t) i]), gDb, 2e-5) << "sample " << i;
    }
}

TEST (Behaviour, LookaheadHoldsTheGainDownBeforeASinglePeak)
{
    // One full-scale sample in a quiet constant, 1 ms (48 samples) of lookahead and the
    // fastest attack: when the peak leaves the delay line the gain is already near the
    // reduction it asked for, and it stays the queue's minimum until then.
    Rig rig (rate, Params {}.set (look, 1.0f).set (att, 0.05f).set (knee, 0.0f).set (autoGain, 0.0f).set (rel, 2500.0f));
    std::vector<float> x (4096, 0.001f);
    constexpr size_t peak = 2000;
    x[peak] = 1.0f;
    rig.run (x, nullptr, 128);
    const auto target = fromDb (reduction (0, ampDb * std::log (1.0 + 1e-6), -18.0, 3.0, 0.0, 60.0));
    EXPECT_NEAR (x[peak + 48], target, 1e-3) << "the peak itself, 48 samples late";
    EXPECT_LT (x[peak + 47] / 0.001, 0.26) << "the gain is down before the peak arrives";
    EXPECT_NEAR (x[peak - 1] / 0.001, 1.0, 1e-6) << "not before the peak is seen";
    // Held as the target through s + 48, so the attack pulls until then, and dropped at
    // s + 49, where the release begins.
    const auto gainAt = [&] (size_t i)
    { return i == peak + 48 ? (double) x[i] : x[i] / 0.001; };
    EXPECT_LT (gainAt (peak + 48), gainAt (peak + 47));
    EXPECT_GT (gainAt (peak + 49), gainAt (peak + 48));
}

TEST (Behaviour, SideChainHighPassKeepsLowToneOutOfTheDetector)
{
    struct Row
    {
        float corner;
        double gainDbLow, gainDbHigh; // the range the output's gain lies in
    };
    // A 30 Hz tone at full scale: with the filter off it is compressed by about 12 dB; a
    // 500 Hz corner takes it 24 dB down in the detector, below the knee.
    const Row rows[] = { { 20.0f, -13.0, -11.0 }, { 500.0f, -0.01, 0.01 } };
    for (const auto& row : rows)
    {
        Rig rig (rate, Params {}.set (scf, row.corner).set (knee, 0.0f).set (autoGain, 0.0f).set (rel, 2500.0f));
        auto x = sine (1.0, 30.0, 96000);
        const auto in = x;
        rig.run (x);
        auto outPeak = 0.0;
        for (size_t i = 48000; i < x.size(); ++i)
            outPeak = std::max (outPeak, (double) std::abs (x[i]));
        const auto gainDb = toDb (outPeak);
        EXPECT_GE (gainDb, row.gainDbLow) << "corner " << row.corner;
        EXPECT_LE (gainDb, row.gainDbHigh) << "corner " << row.corner;
    }
}

TEST (Behaviour, SideChainHighPassTurnsOnOneStepAboveOff)
{
    // DC at 0 dB, 18 dB over the threshold: the filter takes it out of the detector, so the
    // gain comes back to unity; with the filter off it stays 12 dB down.
    struct Row
    {
        float corner;
        double settled;
    };
    const Row rows[] = { { 20.0f, fromDb (-12.0) }, { 21.0f, 1.0 } };
    for (const auto& row : rows)
    {
        Rig rig (rate, Params {}.set (scf, row.corner).set (knee, 0.0f).set (autoGain, 0.0f));
        const auto y = rig.runConstant (1.0f, 72000);
        for (size_t i = 48000; i < y.size(); ++i)
            ASSERT_NEAR (y[i], row.settled, 1e-3) << "corner " << row.corner << ", sample " << i;
    }
}

TEST (Behaviour, PrepareAtANewRateRecomputesTheSideChainFilter)
{
    for (int m = 0; m < numModels; ++m)
    {
        const auto p = Params {}.set (model, (float) m).set (scf, 150.0f).set (thr, -40.0f);
        Rig used (rate, p), fresh (96000.0, p);
        auto warm = sine (1.0, 100.0, 24000);
        used.run (warm);
        used.engine->prepare (96000.0, 512, 2);
        auto a = sine (0.8, 120.0, 4096);
        auto b = a;
        used.run (a);
        fresh.run (b);
        EXPECT_EQ (a, b) << "model " << m;
    }
}

TEST (Behaviour, ColouredModelDryIsTheInputExactly81SamplesLate)
{
    struct Row
    {
        const char* what;
        Params params;
    };
    const Row rows[] = {
        { "VCA at mix 0", Params {}.set (model, 1.0f).set (mix, 0.0f) },
        { "FET bypassed", Params {}.set (model, 2.0f).set (bypass, 1.0f) },
        { "Vari-Mu at mix 0", Params {}.set (model, 4.0f).set (mix, 0.0f) },
    };
    for (const auto& row : rows)
    {
        Rig rig (rate, row.params);
        const auto in = sine (0.9, 997.0, 2048);
        auto x = in;
        rig.run (x);
        for (size_t i = 0; i < 81; ++i)
            ASSERT_EQ (x[i], 0.0f) << row.what << ", sample " << i;
        for (size_t i = 81; i < x.size(); ++i)
            ASSERT_EQ (x[i], in[i - 81]) << row.what << ", sample " << i;
    }
}

TEST (Behaviour, ASwitchToAColouredModelStartsWithItsColourWarm)
{
    // Clean -> VCA on a steady tone without reduction: the new path's output is the steady
    // VCA output from its first sample, so the fade runs between two settled signals.
    const auto quiet = Params {}.set (thr, 0.0f).set (autoGain, 0.0f);
    const auto in = sine (0.5, 440.0, 9600);
    auto clean = in, vca = in, switched = in;
    Rig cleanRig (rate, quiet), vcaRig (rate, Params (quiet).set (model, 1.0f)), rig (rate, quiet);
    cleanRig.run (clean, nullptr, 128);
    vcaRig.run (vca, nullptr, 128);
    std::vector<float> first (switched.begin(), switched.begin() + 4800), second (switched.begin() + 4800, switched.end());
    rig.run (first, nullptr, 128);
    rig.params.set (model, 1.0f);
    rig.run (second, nullptr, 128);
    for (const int j : { 10, 40, 80, 200, 480 })
    {
        const auto w = 0.5 - 0.5 * std::cos (pi * (j + 1) / 960.0);
        const auto i = (size_t) (4800 + j);
        EXPECT_NEAR (second[(size_t) j], clean[i] + w * (vca[i] - clean[i]), 2e-6) << "fade sample " << j;
    }
}

TEST (Behaviour, LoadFigureAppearsAfterASecondOfAudioAndSurvivesPrepare)
{
    Rig rig (rate);
    rig.runConstant (0.1f, 24000);
    const auto early = frames (*rig.engine);
    ASSERT_FALSE (early.isEmpty());
    EXPECT_EQ (field (early.getLast(), "load"), 0.0) << "half a second in";

    rig.runConstant (0.1f, 26000);
    const auto later = frames (*rig.engine);
    ASSERT_FALSE (later.isEmpty());
    const auto load = field (later.getLast(), "load");
    EXPECT_GT (load, 0.0) << "after a second";

    rig.engine->prepare (rate, 512, 2);
    rig.runConstant (0.1f, 512);
    const auto afterPrepare = frames (*rig.engine);
    ASSERT_FALSE (afterPrepare.isEmpty());
    EXPECT_EQ (field (afterPrepare.getLast(), "load"), load) << "kept across prepare";
}

TEST (Behaviour, LoadFigureCoversOneMeasuringWindowAtATime)
{
    // A clock of the test's own: every block takes the same share of its own duration, window
    // by window; each figure is its window's share alone.
    struct StepClock
    {
        std::int64_t now = 0, cost = 0;
        int calls = 0;

        static std::int64_t ticks (void* context) noexcept
        {
            auto& c = *static_cast<StepClock*> (context);
            // Even calls start a block, odd ones end it.
            if (c.calls++ % 2 == 1)
                c.now += c.cost;
            return c.now;
        }
    } clock;

    constexpr int blockSize = 512;
    constexpr int blocksPerWindow = 94; // the first whole second: 1.0027 s at 48 kHz
    const auto perSecond = (double) juce::Time::getHighResolutionTicksPerSecond();
    const auto blockSeconds = blockSize / rate;
    const double shares[] = { 0.25, 0.25, 0.25, 0.25, 0.6, 0.05 };

    Engine engine ({ StepClock::ticks, &clock });
    engine.prepare (rate, blockSize, 2);
    const auto p = Params {};
    std::vector<float> x ((size_t) blockSize);
    for (const auto share : shares)
    {
        clock.cost = (std::int64_t) std::llround (share * blockSeconds * perSecond);
        for (int b = 0; b < blocksPerWindow; ++b)
        {
            std::fill (x.begin(), x.end(), 0.1f);
            float* channels[] = { x.data() };
            juce::AudioBuffer<float> view (channels, 1, blockSize);
            engine.process (view, p.data(), nullptr);
        }
        const auto all = frames (engine);
        ASSERT_FALSE (all.isEmpty());
        const auto expected = (double) clock.cost / perSecond / blockSeconds;
        EXPECT_NEAR (field (all.getLast(), "load"), expected, 1e-6 * expected) << "share " << share;
    }
}

TEST (Behaviour, FramesCarryTheLatencyOfTheRunningPath)
{
    struct Row
    {
        Params params;
        int latency;
    };
    const Row rows[] = {
        { Params {}.set (look, 1.0f), 48 },
        { Params {}.set (model, 1.0f), 81 },
        { Params {}.set (model, 4.0f).set (look, 2.0f), 96 + 81 },
    };
    for (const auto& row : rows)
    {
        Rig rig (rate, row.params);
        rig.runConstant (0.1f, 512);
        const auto all = frames (*rig.engine);
        ASSERT_FALSE (all.isEmpty());
        EXPECT_EQ ((int) all.getLast().getProperty ("latency", {}), row.latency);
    }
}

TEST (Behaviour, PrepareStartsEveryChannelAfresh)
{
    // After hard compression of both channels, a new prepare gives the same first block as a
    // fresh engine: gains, detectors, filters, queues, delay lines and colour all reset.
    for (int m = 0; m < numModels; ++m)
    {
        const auto p = Params {}.set (model, (float) m).set (look, 2.0f).set (scf, 150.0f).set (link, 30.0f).set (thr, -40.0f);
        Rig used (rate, p), fresh (rate, p);
        auto l = sine (1.0, 100.0, 24000), r = sine (0.7, 130.0, 24000);
        used.run (l, &r);
        used.engine->prepare (rate, 512, 2);
        auto a = sine (0.8, 220.0, 1024), b = sine (0.6, 330.0, 1024);
        auto c = a, d = b;
        used.run (a, &b);
        fresh.run (c, &d);
        EXPECT_EQ (a, c) << "model " << m << ", left";
        EXPECT_EQ (b, d) << "model " << m << ", right";
    }
}
} // namespace
} // namespace ruva::test

namespace ruva::test
{
namespace
{
constexpr double fs = 48000.0;

double gainDbOf (float output, double input) { return ampDb * std::log ((double) output / input); }

TEST (Models, VcaReadsTheMeanSquareWhereCleanReadsThePeak)
{
    // Every other sample at 0.5, the rest 0: the peak detector hears -6.02 dB, the 8 ms mean
    // square 0.125 (-9.03 dB). Threshold -30, 4:1, no knee: -17.98 dB and -15.73 dB.
    struct Row
    {
        float model;
        double levelDb;
    };
    const Row rows[] = { { 0.0f, 20.0 * std::log10 (0.5) }, { 1.0f, 10.0 * std::log10 (0.125) } };
    for (const auto& row : rows)
    {
        // The fastest attack and the slowest release: the gain sits at the target of the pulses.
        Rig rig (fs, Params {}.set (model, row.model).set (thr, -30.0f).set (ratio, 4.0f).set (knee, 0.0f).set (att, 0.05f).set (rel, 2500.0f).set (autoGain, 0.0f));
        std::vector<float> x (96000);
        for (size_t i = 0; i < x.size(); i += 2)
            x[i] = 0.5f;
        rig.run (x);
        const auto expected = -0.75 * (row.levelDb + 30.0);
        const auto last = x.size() - 2 + (row.model > 0.0f ? 1 : 0); // the colour's 81 samples move the pulse to odd positions
        EXPECT_NEAR (gainDbOf (x[last], 0.5), expected, 0.1) << "model " << row.model;
    }
}

TEST (Models, FetHearsItsOwnOutputAndCapsItsAttack)
{
    // Listening, the output is what the feedback detector reads: the input of the sample
    // before times that sample's gain. A step to 1.0 is heard one sample late, and the first
    // step of the gain is 1.6 / ratio = 0.4 of the way (the 0.02 ms attack would take 0.65).
    Rig rig (fs, Params {}.set (model, 2.0f).set (thr, -18.0f).set (ratio, 4.0f).set (knee, 0.0f).set (att, 0.05f));
    rig.engine->onMessage (juce::JSON::parse (R"({"type":"set","k":"listen","v":true})"));
    rig.runConstant (0.0f, 48000, 128);
    const auto y = rig.runConstant (1.0f, 128, 128);
    EXPECT_EQ (y[0], 0.0f) << "the silence before the step";
    EXPECT_NEAR (y[1], 1.0, 1e-6) << "the step itself, not yet reduced";
    const auto target = -3.0 * (ampDb * std::log (1.0 + 1e-6) + 18.0);
    EXPECT_NEAR (gainDbOf (y[2], 1.0), 0.4 * target, 1e-4) << "one capped attack step";
}

TEST (Models, OptoReleasesInTwoStagesSlowedByItsMemory)
{
    // After long compression, the applied gain is 0.55 of a state releasing at 0.35 x 100 ms
    // and 0.45 of one releasing at (4 + 8 mem) x 100 ms; mem is the depth over 12 dB.
    struct Row
    {
        float level;
        double target, mem;
    };
    const Row rows[] = { { (float) fromDb (-12.0), -6.0, 0.5 }, { 1.0f, -15.0, 1.0 } };
    for (const auto& row : rows)
    {
        Rig rig (fs, Params {}.set (model, 3.0f).set (thr, -20.0f).set (ratio, 4.0f).set (knee, 0.0f).set (rel, 100.0f).set (autoGain, 0.0f));
        rig.runConstant (row.level, 48000 * 20, 128);
        const auto y = rig.runConstant (1e-4f, 128, 128);
        const auto fast = 1.0 - onePole (35.0, fs);
        const auto slow = 1.0 - onePole (100.0 * (4.0 + 8.0 * row.mem), fs);
        for (const int i : { 0, 63, 127 })
        {
            const auto expected = row.target * (0.55 * std::pow (fast, i + 1) + 0.45 * std::pow (slow, i + 1));
            EXPECT_NEAR (gainDbOf (y[(size_t) i], 1e-4), expected, 2e-4) << "target " << row.target << ", sample " << i;
        }
    }
}

TEST (Models, VariMuRatioGrowsWithTheOvershootAndItsReleaseIsLonger)
{
    // A constant at 0 dB, threshold -30, ratio 4: 30 dB over, the ratio is
    // 1 + (1 - e^-3) x 3 = 3.85, so -22.21 dB rather than the fixed ratio's -22.5.
    Rig rig (fs, Params {}.set (model, 4.0f).set (thr, -30.0f).set (ratio, 4.0f).set (knee, 0.0f).set (rel, 100.0f).set (autoGain, 0.0f));
    const auto y = rig.runConstant (1.0f, 96000, 128);
    const auto r = 1.0 + (1.0 - std::exp (-3.0)) * 3.0;
    EXPECT_NEAR (gainDbOf (y.back(), 1.0), -(1.0 - 1.0 / r) * 30.0, 0.01);

    // Once the mean square has fallen far below the knee (and the colour's blocker has taken
    // off the step), the gain releases alone, at 1.5 x the release: each sample keeps
    // 1 - coef (150 ms) of the reduction.
    rig.runConstant (1e-4f, 24000, 128);
    const auto z = rig.runConstant (1e-4f, 128, 128);
    const auto perSample = std::pow (gainDbOf (z[127], 1e-4) / gainDbOf (z[0], 1e-4), 1.0 / 127.0);
    EXPECT_NEAR (perSample, 1.0 - onePole (150.0, fs), 2e-6);
}

TEST (Models, ReleaseMemoryDrainsAfterTheCompressionStops)
{
    // Opto's slow release reads the memory without auto release. Charged fully, the memory
    // drains with 3 s once the reduction is shallower than it: 1.5 s later it lies between
    // e^-0.5 (a drain towards 0) and the full charge.
    Rig rig (fs, Params {}.set (model, 3.0f).set (thr, -20.0f).set (ratio, 4.0f).set (knee, 0.0f).set (rel, 100.0f).set (autoGain, 0.0f));
    rig.runConstant (1.0f, 48000 * 20, 128);
    rig.runConstant (1e-4f, 72000, 128);
    const auto z = rig.runConstant (1e-4f, 128, 128);
    // The fast state is long gone: the gain is 0.45 of the slow one.
    const auto perSample = std::pow (gainDbOf (z[127], 1e-4) / gainDbOf (z[0], 1e-4), 1.0 / 127.0);
    const auto releaseMs = -1.0 / (fs * 0.001 * std::log (perSample));
    const auto mem = (releaseMs / 100.0 - 4.0) / 8.0;
    EXPECT_GT (mem, std::exp (-0.5) - 0.01);
    EXPECT_LT (mem, 0.8);
}
} // namespace
} // namespace ruva::test
