#pragma once

#include "DoublePair.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace ob
{
/** Stage 1 (1x to 2x): a 143-tap half-band, stored as its 36 odd-offset taps. */
inline constexpr int HB_M = 71, HB_D = 36;
/** Stage 2 (2x to 4x): a 31-tap half-band, stored as its 8 odd-offset taps. */
inline constexpr int HB2_M = 15, HB2_D = 8;
/** Base-rate samples that Oversampler::step delays its input by. */
inline constexpr int OS_LATENCY = HB_M + 1 + HB2_D; // 80

/** Kaiser-windowed sinc half-band design. Returns the (M + 1) / 2 odd-offset taps of one half
    of the symmetric filter (tap t sits at offsets +-(2t + 1) from the 0.5 centre tap; every
    other even-offset tap is 0), scaled to sum to 0.25 so that the filter has gain 1 at 0 Hz
    both as interpolator (times 2) and as decimator. Allocates. */
std::vector<double> halfband (int M, double beta);

/** The process-wide stage-1 table, halfband (71, 10.5), built on first use (thread-safe). */
const std::vector<double>& halfbandTable();

/** The process-wide stage-2 table, halfband (15, 13), built on first use (thread-safe). */
const std::vector<double>& halfbandTable2();

/** The stage tables in the form a sample type reads them: the doubles themselves, or for a
    pair each tap in both lanes. Built on first use, thread-safe, shared by the process. */
template <typename Sample>
const Sample* stage1Taps();
template <typename Sample>
const Sample* stage2Taps();
template <>
const double* stage1Taps<double>();
template <>
const double* stage2Taps<double>();
template <>
const DoublePair* stage1Taps<DoublePair>();
template <>
const DoublePair* stage2Taps<DoublePair>();

/** Runs a function at four times the sample rate: two cascaded half-band stages, each an FIR
    interpolator on the way up and the same FIR as decimator on the way down, both polyphase.
    With the identity as the function the output is the input OS_LATENCY samples late, up to
    the pass-band ripple.

    Sample is double, or DoublePair for two channels at once: each lane of a pair gives exactly
    what a double Oversampler fed that lane gives, as the same operations run in the same order.

    Trivially copyable on purpose: a copy carries on exactly where the original stands, and
    both keep reading the shared tables. */
template <typename Sample>
class BasicOversampler
{
public:
    /** Takes the shared tables, building them first if no Oversampler has yet. */
    BasicOversampler() : hb (stage1Taps<Sample>()), hb2 (stage2Taps<Sample>()) {}

    /** Consumes one base-rate sample, calls fn (Sample -> Sample) four times on the 4x-rate
        samples in time order and returns one base-rate sample. */
    template <typename Fn>
    Sample step (Sample v, Fn&& fn) noexcept
    {
        // Each ring holds every value twice, at p and p + its length, so that the window a step
        // reads lies in one piece and every tap is a fixed offset from one pointer.
        x[(size_t) xp] = x[(size_t) (xp + xLength)] = v;
        const Sample* const X = &x[(size_t) (xp + 1)]; // the last 72 inputs, oldest first
        const Sample* const W = &w[(size_t) (wp + 1)]; // the last 143 2x-rate outputs, oldest first

        // The decimator reads only what earlier steps wrote, so its sum can run alongside the
        // interpolator's rather than after the four calls. Each sum is added in order of t.
        Sample o = hb[0] * (X[HB_D - 1] + X[HB_D]);
        Sample y = 0.5 * W[HB_D * 2 - 1] + hb[0] * (W[HB_D * 2 - 2] + W[HB_D * 2]);
        stage1 (std::make_integer_sequence<int, HB_D - 1> {}, o, y, X, W);

        const Sample even = stage2 (X[HB_D - 1], fn);
        const Sample odd = stage2 (2.0 * o, fn);
        w[(size_t) wp] = w[(size_t) (wp + wLength)] = even;
        w[(size_t) (wp + 1)] = w[(size_t) (wp + 1 + wLength)] = odd;

        xp = xp + 1 == xLength ? 0 : xp + 1;
        wp = wp + 2 == wLength ? 0 : wp + 2;
        i = (i + 1) & counterMask;
        j = j & counterMask;
        return y;
    }

    /** Back to the constructed state: rings cleared, counters 0, tables kept. */
    void reset() noexcept
    {
        x.fill (Sample {});
        w.fill (Sample {});
        bx.fill (Sample {});
        bw.fill (Sample {});
        xp = wp = bxp = bwp = 0;
        i = 0;
        j = 0;
    }

    /** The base-rate counter, 0..65535. */
    int baseCounter() const noexcept { return i; }
    /** The 2x-rate counter, 0..65535 between steps. */
    int doubleRateCounter() const noexcept { return j; }
    /** The stage-1 and stage-2 tables this Oversampler reads. */
    const Sample* stage1Table() const noexcept { return hb; }
    const Sample* stage2Table() const noexcept { return hb2; }

private:
    // Each ring as long as the window a step reads: 72 inputs and 143 outputs (a pair of them
    // written per step, hence 144) at the base rate, 16 and 31 (32) at twice the rate.
    static constexpr int xLength = 2 * HB_D, wLength = 4 * HB_D;
    static constexpr int bxLength = 2 * HB2_D, bwLength = 4 * HB2_D;
    static constexpr int counterMask = 0xFFFF;

    // The taps from 1 on, written out rather than looped and forced inline, so that the running
    // sums stay in registers whatever the caller's loop around step: taps 1, 2 ... in order.
    template <int... k>
    forcedinline void stage1 (std::integer_sequence<int, k...>, Sample& o, Sample& y, const Sample* X, const Sample* W) const noexcept
    {
        ((o += hb[k + 1] * (X[HB_D - 2 - k] + X[HB_D + 1 + k]),
          y += hb[k + 1] * (W[HB_D * 2 - 4 - 2 * k] + W[HB_D * 2 + 2 + 2 * k])),
         ...);
    }

    template <int... k>
    forcedinline void stage2Sums (std::integer_sequence<int, k...>, Sample& o2, Sample& y2, const Sample* X, const Sample* W) const noexcept
    {
        ((o2 += hb2[k + 1] * (X[HB2_D - 2 - k] + X[HB2_D + 1 + k]),
          y2 += hb2[k + 1] * (W[HB2_D * 2 - 4 - 2 * k] + W[HB2_D * 2 + 2 + 2 * k])),
         ...);
    }

    /** One 2x-rate sample through stage 2: up to 4x, the two calls of fn, and back down. */
    template <typename Fn>
    forcedinline Sample stage2 (Sample in, Fn& fn) noexcept
    {
        bx[(size_t) bxp] = bx[(size_t) (bxp + bxLength)] = in;
        const Sample* const X = &bx[(size_t) (bxp + 1)]; // the last 16 inputs
        const Sample* const W = &bw[(size_t) (bwp + 1)]; // the last 31 outputs

        Sample o2 = hb2[0] * (X[HB2_D - 1] + X[HB2_D]);
        Sample y2 = 0.5 * W[HB2_D * 2 - 1] + hb2[0] * (W[HB2_D * 2 - 2] + W[HB2_D * 2]);
        stage2Sums (std::make_integer_sequence<int, HB2_D - 1> {}, o2, y2, X, W);

        const Sample even = fn (X[HB2_D - 1]);
        const Sample odd = fn (2.0 * o2);
        bw[(size_t) bwp] = bw[(size_t) (bwp + bwLength)] = even;
        bw[(size_t) (bwp + 1)] = bw[(size_t) (bwp + 1 + bwLength)] = odd;

        bxp = bxp + 1 == bxLength ? 0 : bxp + 1;
        bwp = bwp + 2 == bwLength ? 0 : bwp + 2;
        ++j;
        return y2;
    }

    const Sample* hb;
    const Sample* hb2;
    std::array<Sample, 2 * xLength> x {};
    std::array<Sample, 2 * wLength> w {};
    std::array<Sample, 2 * bxLength> bx {};
    std::array<Sample, 2 * bwLength> bw {};
    int xp = 0, wp = 0, bxp = 0, bwp = 0; // where each ring's next value goes
    int i = 0; // base-rate counter
    int j = 0; // 2x-rate counter
};

/** One channel. */
using Oversampler = BasicOversampler<double>;
/** Two channels, one in each lane. */
using OversamplerPair = BasicOversampler<DoublePair>;

// A path holding one is copied whole, table pointers included.
static_assert (std::is_trivially_copyable_v<Oversampler> && std::is_trivially_copyable_v<OversamplerPair>);
} // namespace ob
