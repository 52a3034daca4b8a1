#include <ObFx/Adaa.h>
#include <ObFx/DoublePair.h>
#include <ObFx/Oversampler.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using ob::DoublePair;

constexpr int length = 3000;

bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }

std::vector<double> sine (double cyclesPerSample, double amplitude)
{
    std::vector<double> x (length);
    for (int n = 0; n < length; ++n)
        x[(size_t) n] = amplitude * std::sin (6.283185307179586 * cyclesPerSample * n);
    return x;
}

std::vector<double> noise (double amplitude, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> u (-amplitude, amplitude);
    std::vector<double> x (length);
    for (auto& v : x)
        v = u (rng);
    return x;
}

/** Runs of constant values with jumps between them: within a run the curves take their midpoint. */
std::vector<double> dcRuns()
{
    const double levels[] = { 0.0, 0.7, -0.3, 2.5, 1e-6, -1.0 };
    std::vector<double> x (length);
    for (int n = 0; n < length; ++n)
        x[(size_t) n] = levels[(n / 250) % 6];
    return x;
}

/** A tone broken by a NaN and both infinities, each a single sample. */
std::vector<double> brokenTone()
{
    auto x = sine (0.013, 0.8);
    x[700] = std::numeric_limits<double>::quiet_NaN();
    x[1400] = std::numeric_limits<double>::infinity();
    x[2100] = -std::numeric_limits<double>::infinity();
    return x;
}

/** What goes into the first and the second lane. */
struct Lanes
{
    std::string name;
    std::vector<double> a, b;
};

std::vector<Lanes> lanes()
{
    const auto tone = sine (0.021, 0.9);
    return {
        { "silence | tone", std::vector<double> (length, 0.0), tone },
        { "tone | silence", tone, std::vector<double> (length, 0.0) },
        { "DC runs | noise", dcRuns(), noise (1.0, 3) },
        { "noise | DC runs", noise (0.5, 4), dcRuns() },
        { "the same in both", tone, tone },
        { "loud | quiet", noise (400.0, 5), noise (1e-9, 6) },
        { "broken tone | tone", brokenTone(), tone },
        { "tone | broken tone", sine (0.3, 1.2), brokenTone() },
    };
}

/** Feeds a pair processor and two single ones the lanes and checks every output bit for bit. */
template <typename PairStep, typename SingleStep>
void expectPairIsTwoSingles (PairStep&& pair, SingleStep&& single)
{
    for (const auto& row : lanes())
    {
        SCOPED_TRACE (row.name);
        auto p = pair();
        auto first = single();
        auto second = single();
        for (size_t n = 0; n < (size_t) length; ++n)
        {
            const auto y = p (DoublePair { row.a[n], row.b[n] });
            const auto ya = first (row.a[n]);
            const auto yb = second (row.b[n]);
            ASSERT_TRUE (sameBits (y.first(), ya)) << "step " << n << ": pair " << y.first() << ", single " << ya;
            ASSERT_TRUE (sameBits (y.second(), yb)) << "step " << n << ": pair " << y.second() << ", single " << yb;
        }
    }
}

/** The oversampler and a curve to run inside it, as the colour stage holds them. */
template <typename Curve, typename Sample>
struct Colour
{
    ob::BasicOversampler<Sample> os;
    ob::Adaa<Curve, Sample> curve;
};

/** A fresh processor of type P as a callable, its state carried along with it. */
template <typename P, typename Call>
auto maker (Call call)
{
    return [call]
    {
        return [state = P {}, call] (auto v) mutable
        { return call (state, v); };
    };
}
} // namespace

TEST (Pair, TheTableReachesTheMidpointInOneLaneAlone)
{
    // The curves' two branches differ in one lane and agree in the other only where one input
    // stands still while the other moves: the table has to contain such steps.
    int oneLane = 0;
    for (const auto& row : lanes())
        for (size_t n = 1; n < (size_t) length; ++n)
            oneLane += (std::abs (row.a[n] - row.a[n - 1]) <= 1e-5) != (std::abs (row.b[n] - row.b[n - 1]) <= 1e-5) ? 1 : 0;
    EXPECT_GT (oneLane, 1000);
}

TEST (Pair, AdaaStepsAndFlatsAsTwoSingleOnes)
{
    const auto step = [] (auto& a, auto v)
    { return a.step (v); };
    const auto flat = [] (auto& a, auto v)
    { return a.flat (v); };
    {
        SCOPED_TRACE ("odd, step");
        expectPairIsTwoSingles (maker<ob::Adaa<ob::OddCut, DoublePair>> (step), maker<ob::Adaa<ob::OddCut>> (step));
    }
    {
        SCOPED_TRACE ("odd, flat");
        expectPairIsTwoSingles (maker<ob::Adaa<ob::OddCut, DoublePair>> (flat), maker<ob::Adaa<ob::OddCut>> (flat));
    }
    {
        SCOPED_TRACE ("square, step");
        expectPairIsTwoSingles (maker<ob::Adaa<ob::Square, DoublePair>> (step), maker<ob::Adaa<ob::Square>> (step));
    }
    {
        SCOPED_TRACE ("square, flat");
        expectPairIsTwoSingles (maker<ob::Adaa<ob::Square, DoublePair>> (flat), maker<ob::Adaa<ob::Square>> (flat));
    }
}

TEST (Pair, OversamplerRunsTheCurvesAsTwoSingleOnes)
{
    const auto identity = [] (auto& c, auto v)
    { return c.os.step (v, [] (auto u) noexcept
                        { return u; }); };
    // Scaled on the way in and out, as the odd colour is.
    const auto scaled = [] (auto& c, auto v)
    {
        constexpr double rt = 0.3872983346207417;
        return c.os.step (v, [&c] (auto u) noexcept
                          { return c.curve.flat (rt * u); })
               / rt;
    };
    const auto plain = [] (auto& c, auto v)
    { return c.os.step (v, [&c] (auto u) noexcept
                        { return c.curve.flat (u); }); };
    {
        SCOPED_TRACE ("identity");
        expectPairIsTwoSingles (maker<Colour<ob::Square, DoublePair>> (identity), maker<Colour<ob::Square, double>> (identity));
    }
    {
        SCOPED_TRACE ("odd");
        expectPairIsTwoSingles (maker<Colour<ob::OddCut, DoublePair>> (scaled), maker<Colour<ob::OddCut, double>> (scaled));
    }
    {
        SCOPED_TRACE ("square");
        expectPairIsTwoSingles (maker<Colour<ob::Square, DoublePair>> (plain), maker<Colour<ob::Square, double>> (plain));
    }
}

TEST (Pair, OversamplerReadsTheSingleTablesInBothLanes)
{
    const ob::OversamplerPair pair;
    const ob::Oversampler single;
    for (int t = 0; t < ob::HB_D; ++t)
    {
        EXPECT_TRUE (sameBits (pair.stage1Table()[t].first(), single.stage1Table()[t])) << "tap " << t;
        EXPECT_TRUE (sameBits (pair.stage1Table()[t].second(), single.stage1Table()[t])) << "tap " << t;
    }
    for (int t = 0; t < ob::HB2_D; ++t)
    {
        EXPECT_TRUE (sameBits (pair.stage2Table()[t].first(), single.stage2Table()[t])) << "tap " << t;
        EXPECT_TRUE (sameBits (pair.stage2Table()[t].second(), single.stage2Table()[t])) << "tap " << t;
    }
}
