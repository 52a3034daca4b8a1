#include <ObFx/Adaa.h>
#include <ObFx/Oversampler.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

/** A straight curve: the averaging is then the plain mean of two neighbouring inputs, which
    shows the correction filter alone. */
struct Straight
{
    static double f (double u) noexcept { return u; }
    static double F (double u) noexcept { return u * u / 2.0; }
};

bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }

/** The response of flat with the straight curve to a unit impulse: the two-sample mean followed
    by the 8-tap correction, 9 values long. */
std::vector<double> flatImpulseResponse (int length)
{
    ob::Adaa<Straight> a;
    std::vector<double> h;
    for (int n = 0; n < length; ++n)
        h.push_back (a.flat (n == 0 ? 1.0 : 0.0));
    return h;
}

double gainDb (const std::vector<double>& h, double f)
{
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar (1.0, -2.0 * pi * f * (double) n);
    return 20.0 * std::log10 (std::abs (sum));
}

template <typename Curve>
void expectResetState (const ob::Adaa<Curve>& a)
{
    EXPECT_EQ (a.x1, 0.0);
    EXPECT_EQ (a.F1, 0.0);
    for (const double v : a.z)
        EXPECT_EQ (v, 0.0);
    EXPECT_EQ (a.zi, 0);
    EXPECT_FALSE (a.hasF1);
}
} // namespace

TEST (AdaaCurves, AntiderivativesMatchTheirCurves)
{
    const std::vector<double> points { -3.0, -1.0, -0.3, 0.0, 0.2, 0.5, 1.0, 2.5, 8.0 };
    constexpr double h = 1e-5;
    for (const double u : points)
    {
        SCOPED_TRACE ("u = " + std::to_string (u));
        EXPECT_NEAR ((ob::OddCut::F (u + h) - ob::OddCut::F (u - h)) / (2.0 * h), ob::OddCut::f (u), 1e-8);
        EXPECT_NEAR ((ob::Square::F (u + h) - ob::Square::F (u - h)) / (2.0 * h), ob::Square::f (u), 1e-8);
        EXPECT_NEAR (ob::OddCut::f (u), u / std::sqrt (1.0 + u * u) - u, 1e-15);
        EXPECT_EQ (ob::Square::f (u), u * u);
    }
    EXPECT_EQ (ob::OddCut::F (0.0), 1.0);
    EXPECT_EQ (ob::Square::F (0.0), 0.0);
    EXPECT_EQ (ob::OddCut::f (0.0), 0.0);
}

TEST (Adaa, IsTriviallyCopyableWithItsResetState)
{
    static_assert (std::is_trivially_copyable_v<ob::Adaa<ob::OddCut>>);
    static_assert (std::is_trivially_copyable_v<ob::Adaa<ob::Square>>);
    static_assert (ob::ADAA_LATENCY == 1);

    ob::Adaa<ob::OddCut> odd;
    expectResetState (odd);
    odd.flat (0.4);
    odd.flat (-0.9);
    odd.reset();
    expectResetState (odd);
}

TEST (Adaa, FirstStepStartsFromZero)
{
    // From the reset state the previous input is 0, and F (0) is computed before it is used:
    // 1 for the odd curve, 0 for the square.
    for (const double x : { 0.5, -0.25, 2.0 })
    {
        SCOPED_TRACE ("x = " + std::to_string (x));
        ob::Adaa<ob::OddCut> odd;
        EXPECT_TRUE (sameBits (odd.step (x), (ob::OddCut::F (x) - 1.0) / x));
        EXPECT_TRUE (odd.hasF1);
        EXPECT_EQ (odd.x1, x);
        EXPECT_TRUE (sameBits (odd.F1, ob::OddCut::F (x)));

        ob::Adaa<ob::Square> square;
        square.flat (1.0);
        square.reset();
        EXPECT_TRUE (sameBits (square.step (x), ob::Square::F (x) / x));
    }

    ob::Adaa<ob::OddCut> odd;
    EXPECT_EQ (odd.step (0.0), 0.0);
    EXPECT_EQ (odd.F1, 1.0);
}

TEST (Adaa, CloseInputsUseTheCurveAtTheirMidpoint)
{
    struct Row
    {
        double from, to;
        bool midpoint;
    };
    const std::vector<Row> rows {
        { 0.3, 0.3, true },
        { -1.7, -1.7, true },
        { 0.3, 0.3 + 0.9e-5, true },
        { 0.3, 0.3 - 0.9e-5, true },
        { 2.0, 2.0 + 1.1e-5, false },
        { 2.0, 2.0 - 1.1e-5, false },
        { -0.5, 0.5, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("from " + std::to_string (row.from) + " to " + std::to_string (row.to));
        ob::Adaa<ob::OddCut> odd;
        ob::Adaa<ob::Square> square;
        odd.step (row.from);
        square.step (row.from);
        const double yOdd = odd.step (row.to);
        const double ySquare = square.step (row.to);
        const double mid = (row.from + row.to) * 0.5;
        if (row.midpoint)
        {
            EXPECT_TRUE (sameBits (yOdd, ob::OddCut::f (mid)));
            EXPECT_TRUE (sameBits (ySquare, ob::Square::f (mid)));
        }
        else
        {
            const double d = row.to - row.from;
            EXPECT_TRUE (sameBits (yOdd, (ob::OddCut::F (row.to) - ob::OddCut::F (row.from)) / d));
            EXPECT_TRUE (sameBits (ySquare, (ob::Square::F (row.to) - ob::Square::F (row.from)) / d));
        }
        if (row.from == row.to)
        {
            EXPECT_TRUE (sameBits (yOdd, ob::OddCut::f (row.to))) << "equal inputs give f exactly";
        }
    }

    // A value that is not a number takes the midpoint path and travels on.
    ob::Adaa<ob::OddCut> odd;
    odd.step (0.1);
    EXPECT_TRUE (std::isnan (odd.step (std::numeric_limits<double>::quiet_NaN())));
}

TEST (Adaa, CorrectionFilterIsSymmetricAndSumsToOne)
{
    EXPECT_EQ (ob::ADAA_GAIN, 1.0000022593760896);

    // Straight curve, unit impulse: the averaged values are 0.5, 0.5, so the output is the
    // taps h3 h2 h1 h0 h0 h1 h2 h3 (times the gain) each added to its neighbour, halved.
    const auto h = flatImpulseResponse (16);
    const std::vector<double> taps { ob::ADAA_FIR[3], ob::ADAA_FIR[2], ob::ADAA_FIR[1], ob::ADAA_FIR[0], ob::ADAA_FIR[0], ob::ADAA_FIR[1], ob::ADAA_FIR[2], ob::ADAA_FIR[3] };
    double sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
    {
        const double here = n < 8 ? taps[n] : 0.0;
        const double before = n >= 1 && n <= 8 ? taps[n - 1] : 0.0;
        EXPECT_NEAR (h[n], 0.5 * ob::ADAA_GAIN * (here + before), 1e-16) << "output " << n;
        if (n <= 8)
        {
            EXPECT_EQ (h[n], h[8 - n]) << "output " << n << " against " << 8 - n;
        }
        sum += h[n];
    }
    EXPECT_NEAR (sum, 1.0, 1e-15);

    // A constant settles to itself once the eight values are filled.
    ob::Adaa<Straight> a;
    for (int n = 0; n < 12; ++n)
    {
        const double y = a.flat (0.8);
        if (n >= 8)
        {
            EXPECT_NEAR (y, 0.8, 1e-15) << "output " << n;
        }
    }
}

TEST (Adaa, AveragingAndCorrectionAreFlatAcrossTheAudioBand)
{
    const auto h = flatImpulseResponse (9);
    for (const double baseRate : { 44100.0, 48000.0, 96000.0 })
        for (double hz = 0.0; hz <= 22000.0; hz += 250.0)
            EXPECT_NEAR (gainDb (h, hz / (4.0 * baseRate)), 0.0, 0.001) << hz << " Hz at base rate " << baseRate;
}

TEST (Adaa, ThroughTheOversamplerItIsOneSampleLater)
{
    // With a straight curve the whole chain is linear phase: the impulse comes out
    // OS_LATENCY + ADAA_LATENCY samples late, symmetric about that.
    ob::Oversampler os;
    ob::Adaa<Straight> a;
    std::vector<double> h;
    for (int n = 0; n < 200; ++n)
        h.push_back (os.step (n == 0 ? 1.0 : 0.0, [&] (double v)
                              { return a.flat (v); }));

    constexpr size_t centre = ob::OS_LATENCY + ob::ADAA_LATENCY;
    for (size_t n = 0; n < h.size(); ++n)
        if (n != centre)
        {
            EXPECT_LT (h[n], h[centre]) << "step " << n;
        }
    double sum = 0.0;
    for (size_t m = 1; m <= centre; ++m)
        EXPECT_NEAR (h[centre + m], h[centre - m], 1e-13) << "offset " << m;
    for (const double v : h)
        sum += v;
    EXPECT_NEAR (sum, 1.0, 1e-13);
}

TEST (Adaa, OddColourSettlesToTheSoftCut)
{
    // The colour added to a signal y is os.step (y, v -> flat (rt * v)) / rt with
    // rt = sqrt (amount): for a constant c the sum settles to c / sqrt (1 + amount * c * c).
    struct Row
    {
        const char* name;
        double amount;
        double c;
    };
    const std::vector<Row> rows {
        { "FET", 0.15, 1.0 },
        { "VCA", 0.03, 1.0 },
        { "FET, -0.5", 0.15, -0.5 },
        { "full strength", 1.0, 2.0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const double rt = std::sqrt (row.amount);
        ob::Oversampler os;
        ob::Adaa<ob::OddCut> odd;
        const auto curve = [&] (double v)
        { return odd.flat (rt * v); };
        const double expected = row.c / std::sqrt (1.0 + row.amount * row.c * row.c);
        for (int n = 0; n < 400; ++n)
        {
            const double y = row.c + os.step (row.c, curve) / rt;
            if (n >= 2 * (ob::OS_LATENCY + ob::ADAA_LATENCY))
            {
                ASSERT_NEAR (y, expected, 1e-13) << "step " << n;
            }
        }
    }

    ob::Oversampler os;
    ob::Adaa<ob::OddCut> odd;
    for (int n = 0; n < 500; ++n)
        ASSERT_EQ (os.step (0.0, [&] (double v)
                            { return odd.flat (v); }),
                   0.0)
            << "step " << n;
}

TEST (Adaa, SquareOfASineThroughTheChain)
{
    // u * u of a sine of amplitude 1 is 0.5 - 0.5 cos (2 w t): through the oversampler and the
    // averaging it arrives in step, one base sample later than the oversampler alone. What is
    // averaged is the square of the straight line between two 4x samples, which runs inside the
    // sine's arc, by (w / 4)^2 / 6 times cos^2 of the sine's phase.
    ob::Oversampler os;
    ob::Adaa<ob::Square> square;
    constexpr double w = 2.0 * pi * 1000.0 / 48000.0;
    constexpr int late = ob::OS_LATENCY + ob::ADAA_LATENCY;
    for (int n = 0; n < 2000; ++n)
    {
        const double y = os.step (std::sin (w * n), [&] (double v)
                                  { return square.flat (v); });
        if (n >= 2 * late)
        {
            const auto theta = w * (n - late);
            const auto inside = (w / 4.0) * (w / 4.0) / 6.0 * std::cos (theta) * std::cos (theta);
            ASSERT_NEAR (y, 0.5 - 0.5 * std::cos (2.0 * theta) - inside, 1e-5) << "step " << n;
        }
    }
}
