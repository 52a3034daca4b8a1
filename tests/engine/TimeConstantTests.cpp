#include "EngineTestSupport.h"

#include <gtest/gtest.h>

namespace ruva::test
{
namespace
{
constexpr double rate = 48000.0;

// Clean, hard knee, no make-up: the output of a DC input is the input times the gain state.
Params plainClean()
{
    return Params {}.set (knee, 0.0f).set (autoGain, 0.0f);
}

double gainDb (float output, float input) { return ampDb * std::log ((double) output / (double) input); }

TEST (TimeConstants, AttackIsAOnePoleOfTheAttackTimeNeverFasterThanTheModelAllows)
{
    struct Row
    {
        float attackMs;
        double effectiveMs;
    };
    const Row rows[] = { { 10.0f, 10.0 }, { 0.005f, 0.01 }, { 0.05f, 0.05 }, { 250.0f, 250.0 } };
    const auto target = reduction (0, ampDb * std::log (1.0 + 1e-6), -18.0, 3.0, 0.0, 60.0);

    for (const auto& row : rows)
    {
        Rig rig (rate, plainClean().set (att, row.attackMs));
        const auto y = rig.runConstant (1.0f, 4800);
        const auto a = onePole (row.effectiveMs, rate);
        for (const int i : { 0, 1, 100, 479, 4799 })
        {
            const auto expected = target * (1.0 - std::pow (1.0 - a, i + 1));
            EXPECT_NEAR (gainDb (y[(size_t) i], 1.0f), expected, 1e-5) << "attack " << row.attackMs << " ms, sample " << i;
        }
    }

    // One time constant covers 1 - 1/e of the way.
    Rig rig (rate, plainClean());
    const auto y = rig.runConstant (1.0f, 480);
    EXPECT_NEAR (gainDb (y[479], 1.0f), target * (1.0 - std::exp (-1.0)), 1e-3);
}

TEST (TimeConstants, ReleaseIsAOnePoleOfTheReleaseTime)
{
    Rig rig (rate, plainClean());
    rig.runConstant (1.0f, 96000, 128);
    const auto y = rig.runConstant (0.001f, 5760, 128);
    const auto settled = reduction (0, ampDb * std::log (1.0 + 1e-6), -18.0, 3.0, 0.0, 60.0);
    // One release time constant after the signal drops, 1/e of the reduction remains.
    EXPECT_NEAR (gainDb (y[5759], 0.001f), settled * std::exp (-1.0), 1e-3);
}

TEST (TimeConstants, ChangedReleaseSlidesAcrossOneSubBlock)
{
    Rig rig (rate, plainClean());
    rig.runConstant (1.0f, 96000, 128);
    auto y = rig.runConstant (0.001f, 1280, 128);
    auto g = gainDb (y.back(), 0.001f);

    rig.params.set (rel, 200.0f);
    const auto c120 = onePole (120.0, rate);
    const auto c200 = onePole (200.0, rate);
    y = rig.runConstant (0.001f, 256, 128);
    for (int i = 0; i < 256; ++i)
    {
        const auto aR = i < 128 ? c120 + (c200 - c120) * (i + 1) / 128.0 : c200;
        g = g + aR * (0.0 - g);
        ASSERT_NEAR (gainDb (y[(size_t) i], 0.001f), g, 2e-5) << "sample " << i;
    }
}

TEST (TimeConstants, AutoReleaseSlowsWithTheMemoryOfCompression)
{
    struct Row
    {
        const char* what;
        int compressedSamples;
        double expectedFactor; // release time over the release setting
    };
    const Row rows[] = {
        { "after a long, deep compression", 48000 * 20, 2.0 },
        { "after a brief one", 128, 0.3 + 1.7 * (1.0 - std::exp (-128.0 / (rate * 1.2))) },
    };
    for (const auto& row : rows)
    {
        // Threshold -60 at ratio 20 asks for far more than 12 dB: the memory charges fully.
        Rig rig (rate, plainClean().set (autoRel, 1.0f).set (thr, -60.0f).set (ratio, 20.0f).set (att, 0.05f));
        rig.runConstant (1.0f, row.compressedSamples, 128);
        const auto y = rig.runConstant (0.000001f, 128, 128);
        // Over one sub-block the memory holds still: each sample keeps 1 - aR of the reduction.
        const auto perSample = std::pow (gainDb (y[127], 0.000001f) / gainDb (y[0], 0.000001f), 1.0 / 127.0);
        const auto expected = 1.0 - onePole (120.0 * row.expectedFactor, rate);
        EXPECT_NEAR (perSample, expected, 2e-6) << row.what;
    }
}
} // namespace
} // namespace ruva::test
