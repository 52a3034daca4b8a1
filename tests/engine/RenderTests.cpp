#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace ruva::test
{
namespace
{
constexpr double rate = 48000.0;

TEST (Render, OutputChangeGlidesSubBlockBySubBlock)
{
    // A quiet DC input sees no reduction: the output is the input times the glided gain.
    Rig rig (rate, Params {}.set (autoGain, 0.0f));
    rig.runConstant (0.001f, 1280, 128);
    rig.params.set (out, -6.0f);

    const auto target = fromDb (-6.0);
    const auto k = 1.0 - std::exp (-128.0 / 960.0);
    auto start = 1.0;
    for (int block = 0; block < 3; ++block)
    {
        const auto y = rig.runConstant (0.001f, 128, 128);
        const auto end = start + (target - start) * k;
        for (const int i : { 0, 63, 127 })
            EXPECT_NEAR (y[(size_t) i] / 0.001, start + (end - start) * (i + 1) / 128.0, 1e-6) << "sub-block " << block << ", sample " << i;
        start = end;
    }

    // Within 1e-5 of the target the glide lands on it.
    const auto y = rig.runConstant (0.001f, 128 * 200, 128);
    EXPECT_EQ (y.back(), (float) (0.001f * target));
}

TEST (Render, BypassLandsOnTheInputAfter87SubBlocks)
{
    Rig rig (rate);
    const auto x = square (0.5f, 128 * 100);
    auto warm = x;
    rig.run (warm, nullptr, 128);

    rig.params.set (bypass, 1.0f);
    auto y = x;
    rig.run (y, nullptr, 128);
    const auto sub = [&] (int k)
    { return std::vector<float> (y.begin() + 128 * k, y.begin() + 128 * (k + 1)); };
    const auto in = [&] (int k)
    { return std::vector<float> (x.begin() + 128 * k, x.begin() + 128 * (k + 1)); };
    EXPECT_NE (sub (85).back(), in (85).back()) << "the 86th sub-block ends short of full bypass";
    EXPECT_NE (sub (86), in (86)) << "the 87th sub-block still glides";
    EXPECT_EQ (sub (86).back(), in (86).back()) << "and ends on the input";
    EXPECT_EQ (sub (87), in (87));
    EXPECT_EQ (sub (99), in (99));
}

TEST (Render, FirstSubBlockTakesTheSettingsAtOnce)
{
    // Half wet from the first sample on: halfway between the dry input and the compressed one.
    Rig half (rate, Params {}.set (mix, 50.0f).set (autoGain, 0.0f));
    Rig wet (rate, Params {}.set (autoGain, 0.0f));
    auto a = square (1.0f, 256);
    auto b = a;
    half.run (a);
    wet.run (b);
    for (const size_t i : { 0u, 10u, 255u })
        EXPECT_NEAR (a[i], 0.5 * (1.0 * (i / 48 % 2 == 0 ? 1 : -1) + b[i]), 1e-6) << "sample " << i;
}

TEST (Render, OutputGuardZeroesTheFaultAndResetsTheState)
{
    // +150 dB of output gain: a full-scale input sample leaves above the guard's 1e9.
    const auto params = Params {}.set (autoGain, 0.0f).set (thr, 0.0f).set (out, 150.0f).set (look, 1.0f);
    const auto gain = fromDb (150.0);
    Rig rig (rate, params);
    std::vector<float> x (128 * 4, 1e-6f);
    x[50] = 64.0f; // reaches the tap at 98, 48 samples later
    rig.run (x, nullptr, 128);

    EXPECT_EQ (x[98], 0.0f) << "the faulty sample";
    for (const size_t i : { 60u, 97u, 99u, 127u })
    {
        EXPECT_TRUE (std::isfinite (x[i]) && x[i] != 0.0f && std::abs (x[i]) < 1e9f) << "sample " << i;
    }
    // After the sub-block the delay lines are empty and every gain state is back at 0 dB.
    for (size_t i = 128; i < 176; ++i)
        ASSERT_EQ (x[i], 0.0f) << "sample " << i;
    for (const size_t i : { 176u, 300u, 511u })
        EXPECT_NEAR (x[i] / (1e-6 * gain), 1.0, 1e-7) << "sample " << i;
}

TEST (Render, RecoversFromNonFiniteSettings)
{
    Rig rig (rate);
    rig.runConstant (0.25f, 4800);
    rig.params.set (thr, std::numeric_limits<float>::quiet_NaN());
    const auto broken = rig.runConstant (0.25f, 512);
    for (const auto v : broken)
        ASSERT_EQ (v, 0.0f);

    rig.params.set (thr, -18.0f);
    Rig fresh (rate);
    const auto y = rig.runConstant (0.25f, 48000);
    const auto expected = fresh.runConstant (0.25f, 48000);
    EXPECT_NEAR (y.back(), expected.back(), 1e-6) << "the settled output";
}

TEST (Render, MonoBufferRendersAndIsMeteredAtItsPeak)
{
    Rig rig (rate);
    auto x = square (0.5f, 256);
    rig.run (x);
    juce::DynamicObject data;
    rig.engine->publish (data);
    const auto* frames = data.getProperty ("post").getArray();
    ASSERT_NE (frames, nullptr);
    EXPECT_FLOAT_EQ ((float) frames->getFirst().getProperty ("inPk", {}), 0.5f);
}
} // namespace
} // namespace ruva::test
