#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ruva::test
{
namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.141592653589793;

// A threshold above any level: the gain stays at 0 dB and only the colour acts.
Params colourOnly (int m)
{
    return Params {}.set (model, (float) m).set (thr, 20.0f).set (autoGain, 0.0f);
}

std::vector<float> sine (double amplitude, double hz, int samples)
{
    std::vector<float> x ((size_t) samples);
    for (int i = 0; i < samples; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * hz * i / rate));
    return x;
}

/** Amplitude of one frequency in a stretch of whole periods. */
double amplitudeAt (const std::vector<float>& x, size_t from, size_t count, double hz)
{
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < from + count; ++i)
    {
        re += x[i] * std::cos (2.0 * pi * hz * (double) i / rate);
        im += x[i] * std::sin (2.0 * pi * hz * (double) i / rate);
    }
    return 2.0 * std::sqrt (re * re + im * im) / (double) count;
}

TEST (ColourStage, OddCurvesSoftenAConstantByTheirAmount)
{
    struct Row
    {
        int model;
        double settles;
    };
    const Row rows[] = { { 1, 1.0 / std::sqrt (1.03) }, { 2, 1.0 / std::sqrt (1.15) } };
    for (const auto& row : rows)
    {
        Rig rig (rate, colourOnly (row.model));
        const auto y = rig.runConstant (1.0f, 4800);
        EXPECT_NEAR (y.back(), row.settles, 1e-6) << "model " << row.model;

        Rig silent (rate, colourOnly (row.model));
        const auto zeros = silent.runConstant (0.0f, 1024);
        EXPECT_TRUE (std::all_of (zeros.begin(), zeros.end(), [] (float v)
                                  { return v == 0.0f; }));
    }
}

TEST (ColourStage, ColouredOutputIsTheInputOf81SamplesBeforeThroughTheCurve)
{
    // FET's odd curve x / sqrt (1 + 0.15 x^2) on a 1 kHz sine, exactly 81 samples late: one
    // sample off would miss by about 0.13.
    Rig rig (rate, colourOnly (2));
    const auto input = sine (1.0, 1000.0, 4800);
    auto x = input;
    rig.run (x);
    for (size_t n = 400; n < x.size(); ++n)
    {
        const auto v = (double) input[n - 81];
        ASSERT_NEAR (x[n], v / std::sqrt (1.0 + 0.15 * v * v), 5e-5) << "sample " << n;
    }
}

TEST (ColourStage, EvenCurveAddsASecondHarmonicAndNoOffset)
{
    // At rest the even colour works at 0.4 of the model's amount: a * A^2 / 2 at twice the
    // frequency, its offset taken off by the blocker.
    Rig rig (rate, colourOnly (4));
    const auto hz = 750.0; // 64 samples a period
    auto x = sine (1.0, hz, 48000);
    rig.run (x);
    const auto a = 0.4 * 0.05;
    EXPECT_NEAR (amplitudeAt (x, 24000, 19200, 2.0 * hz), a / 2.0, 0.02 * a / 2.0);
    EXPECT_NEAR (amplitudeAt (x, 24000, 19200, hz), 1.0, 1e-3);

    // A constant gains a * x^2 at first, which the 30 ms blocker then takes off.
    Rig constant (rate, colourOnly (4));
    const auto y = constant.runConstant (0.5f, 48000);
    EXPECT_NEAR (y[81 + 1440], 0.5 + a * 0.25 * std::exp (-1.0), 1e-5) << "one time constant in";
    EXPECT_NEAR (y.back(), 0.5, 1e-6);
}

TEST (ColourStage, ModelSwitchesCrossfadeWithoutAJump)
{
    // Through every model under a running sine: no step of the output may exceed what the
    // sine itself (with a little colour) and the 20 ms raised-cosine fade between two paths
    // can make.
    const auto amplitude = 0.5;
    const auto hz = 1000.0;
    const auto maxSineStep = 2.0 * pi * hz / rate * amplitude;
    const auto maxFadeStep = 0.5 * pi / (0.02 * rate) * 2.0 * amplitude * 1.2;

    Rig rig (rate, Params {}.set (model, 0.0f).set (autoGain, 0.0f));
    auto x = sine (amplitude, hz, 48000 * 5);
    const int order[] = { 0, 1, 2, 4, 3 }; // Clean, VCA, FET, Vari-Mu, Opto
    const int expectedLatency[] = { 0, 81, 81, 81, 0 };
    for (int k = 0; k < 5; ++k)
    {
        rig.params.set (model, (float) order[k]);
        std::vector<float> part (x.begin() + 48000 * k, x.begin() + 48000 * (k + 1));
        rig.run (part, nullptr, 480);
        std::copy (part.begin(), part.end(), x.begin() + 48000 * k);
        EXPECT_EQ (rig.engine->latency(), expectedLatency[k]) << "after switching to model " << order[k];
    }
    for (size_t i = 1; i < x.size(); ++i)
        ASSERT_LE (std::abs (x[i] - x[i - 1]), 1.2 * maxSineStep + maxFadeStep) << "sample " << i;
}

TEST (ColourStage, ASwitchFadesOverARaisedCosineOf20ms)
{
    // Clean -> VCA on a constant 1: the output moves from 1 to VCA's 1 / sqrt (1.03) along
    // 0.5 - 0.5 cos (pi t / 20 ms).
    Rig rig (rate, colourOnly (0));
    rig.runConstant (1.0f, 4800, 480);
    rig.params.set (model, 1.0f);
    const auto y = rig.runConstant (1.0f, 1920, 480);
    const auto d = 1.0 - 1.0 / std::sqrt (1.03);
    EXPECT_NEAR (y[239], 1.0 - (0.5 - 0.5 * std::cos (pi / 4.0)) * d, 1e-6) << "a quarter in";
    EXPECT_NEAR (y[479], 1.0 - 0.5 * d, 1e-6) << "halfway";
    EXPECT_NEAR (y[959], 1.0 - d, 1e-6) << "at the end";
    EXPECT_NEAR (y.back(), 1.0 - d, 1e-6);
}

TEST (ColourStage, ASwitchWaitsForTheRunningFadeToEnd)
{
    // Clean -> VCA starts a 960-sample fade; 2 ms of lookahead asked for during it is taken
    // after it, and Opto asked for in between (it would take the lookahead) is passed over.
    Rig rig (rate, Params {}.set (model, 0.0f));
    rig.runConstant (0.1f, 1280, 128);
    rig.params.set (model, 1.0f);
    rig.runConstant (0.1f, 128, 128);
    EXPECT_EQ (rig.engine->latency(), 81);
    rig.params.set (look, 2.0f);
    rig.runConstant (0.1f, 128 * 3, 128);
    EXPECT_EQ (rig.engine->latency(), 81) << "the lookahead request waits while the fade runs";
    rig.params.set (model, 3.0f);
    rig.runConstant (0.1f, 128 * 3, 128);
    rig.params.set (model, 1.0f);
    EXPECT_EQ (rig.engine->latency(), 81);
    rig.runConstant (0.1f, 128 * 2, 128);
    EXPECT_EQ (rig.engine->latency(), 96 + 81) << "the request standing when the fade ends (VCA, 2 ms) is taken";
}
} // namespace
} // namespace ruva::test
