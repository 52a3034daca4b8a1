/*
 * Drives whole engines from the outside and checks what comes back: the reported latency, the
 * settled gain, stereo linking, the cleaning of bad input and the switch to the detector signal.
 * Several tests walk a table and build a fresh engine for each row, so that no envelope or delay
 * carries over from one row to the next. Blocks are rendered in place, so a test that needs its
 * input afterwards keeps a copy or reads it back from its rows. Level checks look at the end of a
 * run, where the gain has settled.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace ruva::test
{
namespace
{
constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
constexpr auto inf = std::numeric_limits<float>::infinity();

// latencyFor() comes first because it takes the settings: latency() then reports the same number
// without any audio having run. Lookahead becomes samples as ms * rate / 1000, so 5 ms at 48000 Hz
// gives 240, and halves go to the even count: 2.5 and 1.5 both end as 2. A model of 7 still gets
// the 81 samples of a coloured model, while infinity gives 0 just like NaN.
TEST (Engine, LatencyFollowsModelAndLookahead)
{
    struct Row
    {
        float model, lookMs;
        double rate;
        int expected;
    };
    const Row rows[] = {
        { 0.0f, 0.0f, 48000.0, 0 },
        { 3.0f, 0.0f, 48000.0, 0 },
        { 1.0f, 5.0f, 48000.0, 240 + 81 }, // colour adds its 81 samples
        { 2.0f, 5.0f, 48000.0, 81 }, // a feedback model cannot look ahead
        { 2.0f, 20.0f, 96000.0, 81 },
        { 4.0f, 1.0f, 44100.0, 44 + 81 },
        { 0.0f, 20.0f, 48000.0, 960 },
        { 3.0f, 1.0f, 192000.0, 192 },
        { 2.5f, 0.0f, 48000.0, 81 }, // halves go to the even neighbour
        { 3.5f, 0.0f, 48000.0, 81 },
        { -1.0f, 0.0f, 48000.0, 0 },
        { 7.0f, 0.0f, 48000.0, 81 },
        { nan, 0.0f, 48000.0, 0 },
        { inf, 0.0f, 48000.0, 0 },
        { 0.0f, 0.0625f, 40000.0, 2 }, // 2.5 samples
        { 0.0f, 0.03125f, 48000.0, 2 }, // 1.5 samples
        { 0.0f, -5.0f, 48000.0, 0 }, // never negative
        { 0.0f, nan, 48000.0, 0 },
        { 0.0f, 1e9f, 48000.0, 7936 }, // as far as the delay lines reach
    };
    for (const auto& row : rows)
    {
        Engine engine;
        engine.prepare (row.rate, 512, 2);
        const auto params = Params {}.set (model, row.model).set (look, row.lookMs);
        EXPECT_EQ (engine.latencyFor (params.data()), row.expected) << "model " << row.model << ", look " << row.lookMs << " ms at " << row.rate;
        EXPECT_EQ (engine.latency(), row.expected);
    }
}

// The parameters stay the same across the second prepare(), yet the latency drops to 0. The next
// process call takes the settings again, and a single sample is enough for that.
TEST (Engine, PrepareResetsTheLatencyUntilTheSettingsAreTaken)
{
    Rig rig (48000.0, Params {}.set (look, 1.0f));
    EXPECT_EQ (rig.engine->latencyFor (rig.params.data()), 48);
    rig.engine->prepare (48000.0, 512, 2);
    EXPECT_EQ (rig.engine->latency(), 0);
    rig.runConstant (0.0f, 1);
    EXPECT_EQ (rig.engine->latency(), 48);
}

// These queries have to answer on an engine that was never prepared.
TEST (Engine, BaseOperationsAreEmpty)
{
    Engine engine;
    const Params params;
    EXPECT_EQ (engine.tailSeconds (params.data()), 0.0);
    EXPECT_TRUE (engine.saveState().isEmpty());
    EXPECT_EQ (engine.latency(), 0);
}

// Processing works in place, so rendering nothing means that the buffer keeps its samples, neither
// silenced nor scaled.
TEST (Engine, ProcessBeforePrepareRendersNothing)
{
    Engine engine;
    std::vector<float> x (300, 0.5f);
    float* channels[] = { x.data() };
    juce::AudioBuffer<float> view (channels, 1, 300);
    engine.process (view, Params {}.data(), nullptr);
    EXPECT_EQ (x, std::vector<float> (300, 0.5f));
}

// The expected output is the level less over * (1 - 1 / ratio), plus any make-up. At -20 dB, 2 dB
// under the threshold with an 8 dB knee, the over is (-2 + 4)^2 / 16 = 0.25 dB, and 3:1 takes 2/3
// of it, 1/6 dB. In the range row, 80 dB over at 20:1 would lose 76 dB, but the range stops it at
// 60, so 20 dBFS comes out at -40.
TEST (Engine, StaticCurveAtSeveralSettings)
{
    struct Row
    {
        const char* what;
        Params params;
        float levelDb;
        double expectedDb;
    };
    const auto manual = Params {}.set (autoGain, 0.0f);
    const Row rows[] = {
        { "full scale", manual, 0.0f, -12.0 },
        { "on the threshold", manual, -18.0f, -18.0 - 2.0 / 3.0 },
        { "inside the knee", manual, -20.0f, -20.0 - 1.0 / 6.0 },
        { "upper knee edge", manual, -14.0f, -14.0 - 8.0 / 3.0 },
        { "below the knee", manual, -30.0f, -30.0 },
        { "the edition at -8 dBFS", Params {}, -8.0f, -8.0 - 20.0 / 3.0 + 6.0 },
        { "make-up and output add", Params {}.set (autoGain, 0.0f).set (makeup, 3.0f).set (out, -1.5f), -30.0f, -28.5 },
        { "held at the range", Params {}.set (autoGain, 0.0f).set (thr, -60.0f).set (ratio, 20.0f).set (knee, 0.0f), 20.0f, -40.0 },
        { "ratio 1", Params {}.set (autoGain, 0.0f).set (ratio, 1.0f), 0.0f, 0.0 },
        { "opto rounds 10 dB", Params {}.set (autoGain, 0.0f).set (model, 3.0f).set (knee, 0.0f), -18.0f, -18.0 - (2.0 / 3.0) * 1.25 },
    };
    for (const auto& row : rows)
    {
        Rig rig (48000.0, row.params);
        // Two seconds let the gain settle to within the tolerance. A square wave has the same
        // magnitude at each sample, so the last one alone gives the level.
        auto x = square ((float) fromDb (row.levelDb), 96000);
        rig.run (x);
        const auto peak = std::abs (x.back());
        EXPECT_NEAR (toDb (peak), row.expectedDb, 2e-4) << row.what;
    }
}

// The knee starts at -18 - 4 = -22 dBFS, so all three levels lie below it and only the make-up is
// left: half of the 12 dB that full scale loses.
TEST (Engine, QuietSignalsGainTheAutoMakeup)
{
    for (const float levelDb : { -23.0f, -40.0f, -80.0f })
    {
        Rig rig;
        const auto in = (float) fromDb (levelDb);
        const auto y = rig.runConstant (in, 4096);
        EXPECT_NEAR (y.back() / in, fromDb (6.0), 1e-6) << levelDb << " dBFS";
    }
}

TEST (Engine, StereoLinkSharesTheDeeperGain)
{
    struct Row
    {
        float linkPercent;
        double rightGainDb;
    };
    const auto left = -12.0; // full scale at -18 dB, 3:1, the hard knee below
    const Row rows[] = { { 100.0f, left }, { 50.0f, left / 2 }, { 0.0f, 0.0 } };
    for (const auto& row : rows)
    {
        Rig rig (48000.0, Params {}.set (autoGain, 0.0f).set (knee, 0.0f).set (link, row.linkPercent));
        // The right channel sits at -60 dBFS, far below the threshold, so any reduction it shows
        // comes from the left through the link.
        std::vector<float> l (48000, 1.0f), r (48000, 0.001f);
        rig.run (l, &r);
        EXPECT_NEAR (toDb (r.back() / 0.001f), row.rightGainDb, 1e-3) << "link " << row.linkPercent;
        // Linking must not lift the louder side: the left keeps its full reduction at each link
        // setting.
        EXPECT_NEAR (toDb (l.back()), left, 1e-3) << "link " << row.linkPercent;
    }
}

// Both stereo channels carry the same signal, so linking has nothing to even out and the left
// output must equal the mono one exactly.
TEST (Engine, MonoBufferRendersItsOneChannel)
{
    Rig mono, stereo;
    auto x = square (0.5f, 4000);
    auto l = x, r = x;
    mono.run (x);
    stereo.run (l, &r);
    EXPECT_EQ (x, l);
}

TEST (Engine, InputIsCleanedBeforeItIsUsed)
{
    struct Row
    {
        float in, expected;
    };
    const Row rows[] = {
        { nan, 0.0f },
        { 1e-21f, 0.0f },
        { -1e-21f, 0.0f },
        { 2e-20f, 2e-20f },
        { 0.25f, 0.25f },
        { 100.0f, 64.0f },
        { -inf, -64.0f },
        { inf, 64.0f },
    };
    // Fully bypassed from the first sample on, the output is the cleaned input.
    Rig rig (48000.0, Params {}.set (bypass, 1.0f));
    std::vector<float> x;
    for (const auto& row : rows)
        x.push_back (row.in);
    // All rows go through in one run, so a NaN or an infinity must not spoil the samples after it
    // either. With no latency, output i belongs to row i.
    rig.run (x);
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ (x[i], rows[i].expected) << "input " << rows[i].in;
}

TEST (Engine, ListenMessageSwitchesTheOutputToTheDetectorSignal)
{
    struct Row
    {
        const char* what;
        juce::var message;
        bool listens;
    };
    // release() hands the bare object to the juce::var, which counts references and deletes it
    // with the last one, so the unique_ptr must not keep it.
    const auto object = [] (const char* type, const char* key, juce::var value)
    {
        auto o = std::make_unique<juce::DynamicObject>();
        o->setProperty ("type", type);
        o->setProperty ("k", key);
        o->setProperty ("v", value);
        return juce::var (o.release());
    };
    const Row rows[] = {
        { "set listen on", object ("set", "listen", true), true },
        { "text yes", object ("set", "listen", "yes"), true },
        { "number 1", object ("set", "listen", 1), true },
        { "set listen 0", object ("set", "listen", 0), false },
        { "type case matters", object ("Set", "listen", true), false },
        { "another key", object ("set", "mix", true), false },
        { "not an object", juce::var (1), false },
    };
    for (const auto& row : rows)
    {
        // With 1 ms of lookahead the normal output is late; the detector signal is not.
        Rig rig (48000.0, Params {}.set (look, 1.0f));
        rig.engine->onMessage (row.message);
        rig.runConstant (0.0f, 48000);
        // At -40 dBFS the signal stays below the knee, so the normal path only adds the make-up.
        // Sample 100 lies in a positive half period and sample 52, 48 earlier, in a negative one:
        // listening reads 0.01, the normal output about -0.01995.
        auto x = square (0.01f, 1024);
        const auto in = x;
        rig.run (x);
        if (row.listens)
            EXPECT_NEAR (x[100], in[100], 1e-7) << row.what;
        else
            EXPECT_NEAR (x[100], in[100 - 48] * fromDb (6.0), 1e-6) << row.what;
    }
}
} // namespace
} // namespace ruva::test
