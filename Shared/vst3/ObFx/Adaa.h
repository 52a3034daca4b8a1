#pragma once

#include "DoublePair.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <type_traits>

namespace ob
{
/** Base-rate samples that Adaa::flat delays by at 4x: half a 4x sample from the averaging
    plus 3.5 from the correction filter. */
inline constexpr int ADAA_LATENCY = 1;

/** Taps h0..h3 of the correction filter, centre outwards, and the gain that makes the whole
    symmetric 8-tap filter sum to 1. Together with the averaging's two-sample mean the response
    is flat within 0.001 dB up to 22 kHz at base rates of 44.1 kHz and above. */
inline constexpr std::array<double, 4> ADAA_FIR { 0.7368669226425726,
                                                  -0.30801216332569653,
                                                  0.08130957840902053,
                                                  -0.010165467411389073 };
inline constexpr double ADAA_GAIN = 1.0 / (2.0 * (ADAA_FIR[0] + ADAA_FIR[1] + ADAA_FIR[2] + ADAA_FIR[3]));

/** Odd soft cut: the soft-saturated signal minus the signal. */
struct OddCut
{
    template <typename Sample>
    static Sample f (Sample u) noexcept
    {
        using std::sqrt;
        return u / sqrt (1.0 + u * u) - u;
    }

    template <typename Sample>
    static Sample F (Sample u) noexcept
    {
        using std::sqrt;
        return sqrt (1.0 + u * u) - u * u / 2.0;
    }
};

/** The square, for second-harmonic colour. */
struct Square
{
    template <typename Sample>
    static Sample f (Sample u) noexcept
    {
        return u * u;
    }

    template <typename Sample>
    static Sample F (Sample u) noexcept
    {
        return u * u * u / 3.0;
    }
};

/** First-order antiderivative anti-aliasing of one curve: each output is the mean of the curve
    over the straight line between two consecutive inputs, so a curve whose harmonics would
    fold back is integrated rather than sampled. Curve supplies f and its antiderivative F.

    Sample is double, or DoublePair for two channels at once, each lane exactly as a double
    Adaa fed that lane. */
template <typename Curve, typename Sample = double>
class Adaa
{
public:
    /** The mean of f between the previous input and x; f at the midpoint when the two lie
        within 1e-5 of each other (or either is not a number), where the quotient is 0 / 0. */
    Sample step (Sample x) noexcept
    {
        using std::abs;
        if (! hasF1)
        {
            F1 = Curve::F (x1);
            hasF1 = true;
        }

        const Sample Fx = Curve::F (x);
        const Sample d = x - x1;
        // False for a NaN too, which thus takes the midpoint.
        const auto apart = abs (d) > threshold;
        Sample y;
        if (allOf (apart))
            y = (Fx - F1) / d;
        else if (anyOf (apart))
            y = select (apart, (Fx - F1) / d, Curve::f ((x1 + x) * 0.5));
        else
            y = Curve::f ((x1 + x) * 0.5);
        x1 = x;
        F1 = Fx;
        return y;
    }

    /** step followed by the 8-tap filter that corrects the averaging's high-frequency droop. */
    Sample flat (Sample x) noexcept
    {
        // Each value is held twice, at zi and zi + 8, so that the last eight lie in one piece.
        z[(std::size_t) zi] = z[(std::size_t) zi + 8] = step (x);
        const Sample* const Z = &z[(std::size_t) zi + 1]; // oldest first
        const Sample y = (ADAA_FIR[0] * (Z[4] + Z[3])
                          + ADAA_FIR[1] * (Z[5] + Z[2])
                          + ADAA_FIR[2] * (Z[6] + Z[1])
                          + ADAA_FIR[3] * (Z[7] + Z[0]))
                         * ADAA_GAIN;
        zi = (zi + 1) & 7;
        return y;
    }

    /** Back to the reset state; the next step starts from an input of 0. */
    void reset() noexcept
    {
        x1 = Sample {};
        F1 = Sample {};
        z.fill (Sample {});
        zi = 0;
        hasF1 = false;
    }

    Sample x1 {}; // the previous input
    Sample F1 {}; // F (x1), valid while hasF1 is set
    std::array<Sample, 16> z {}; // the last eight averaged values, each twice
    int zi = 0; // where the next averaged value goes in z
    bool hasF1 = false;

private:
    static constexpr double threshold = 1e-5;
};

// A path holding these is copied whole.
static_assert (std::is_trivially_copyable_v<Adaa<OddCut>> && std::is_trivially_copyable_v<Adaa<Square>>);
static_assert (std::is_trivially_copyable_v<Adaa<OddCut, DoublePair>> && std::is_trivially_copyable_v<Adaa<Square, DoublePair>>);
} // namespace ob
