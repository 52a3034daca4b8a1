#pragma once

#include <juce_core/juce_core.h>

#include <array>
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

/** Runs a function at four times the sample rate: two cascaded half-band stages, each an FIR
    interpolator on the way up and the same FIR as decimator on the way down, both polyphase.
    With the identity as the function the output is the input OS_LATENCY samples late, up to
    the pass-band ripple.

    Trivially copyable on purpose: a copy carries on exactly where the original stands, and
    both keep reading the shared tables. */
class Oversampler
{
public:
    /** Takes the shared tables, building them first if no Oversampler has yet. */
    Oversampler();

    /** Consumes one base-rate sample, calls fn (double -> double) four times on the 4x-rate
        samples in time order and returns one base-rate sample. */
    template <typename Fn>
    double step (double v, Fn&& fn) noexcept
    {
        x[i & xMask] = v;

        // The decimator reads only what earlier steps wrote, so its sum can run alongside the
        // interpolator's rather than after the four calls. Each sum is added in order of t.
        const int c = 2 * (i - HB_D);
        double o = hb[0] * (x[(i - HB_D) & xMask] + x[(i - HB_D + 1) & xMask]);
        double y = 0.5 * w[c & wMask] + hb[0] * (w[(c - 1) & wMask] + w[(c + 1) & wMask]);
        stage1Taps (std::make_integer_sequence<int, HB_D - 1> {}, o, y, c);

        w[(2 * i) & wMask] = stage2 (x[(i - HB_D) & xMask], fn);
        w[(2 * i + 1) & wMask] = stage2 (2.0 * o, fn);

        i = (i + 1) & counterMask;
        j = j & counterMask;
        return y;
    }

    /** Back to the constructed state: rings cleared, counters 0, tables kept. */
    void reset() noexcept;

    /** The base-rate counter, 0..65535. */
    int baseCounter() const noexcept { return i; }
    /** The 2x-rate counter, 0..65535 between steps. */
    int doubleRateCounter() const noexcept { return j; }
    /** The stage-1 and stage-2 tables this Oversampler reads. */
    const double* stage1Table() const noexcept { return hb; }
    const double* stage2Table() const noexcept { return hb2; }

private:
    static constexpr int xMask = 127, wMask = 255, bxMask = 63, bwMask = 127;
    // A multiple of every ring length, so the wrap leaves no trace.
    static constexpr int counterMask = 0xFFFF;

    // The taps from 1 on, written out rather than looped and forced inline, so that the running
    // sums stay in registers whatever the caller's loop around step: taps 1, 2 ... in order.
    template <int... k>
    forcedinline void stage1Taps (std::integer_sequence<int, k...>, double& o, double& y, int c) const noexcept
    {
        ((o += hb[k + 1] * (x[(i - HB_D - (k + 1)) & xMask] + x[(i - HB_D + 2 + k) & xMask]),
          y += hb[k + 1] * (w[(c - 2 * (k + 1) - 1) & wMask] + w[(c + 2 * (k + 1) + 1) & wMask])),
         ...);
    }

    template <int... k>
    forcedinline void stage2Taps (std::integer_sequence<int, k...>, double& o2, double& y2, int c2) const noexcept
    {
        ((o2 += hb2[k + 1] * (bx[(j - HB2_D - (k + 1)) & bxMask] + bx[(j - HB2_D + 2 + k) & bxMask]),
          y2 += hb2[k + 1] * (bw[(c2 - 2 * (k + 1) - 1) & bwMask] + bw[(c2 + 2 * (k + 1) + 1) & bwMask])),
         ...);
    }

    /** One 2x-rate sample through stage 2: up to 4x, the two calls of fn, and back down. */
    template <typename Fn>
    forcedinline double stage2 (double in, Fn& fn) noexcept
    {
        bx[j & bxMask] = in;

        const int c2 = 2 * (j - HB2_D);
        double o2 = hb2[0] * (bx[(j - HB2_D) & bxMask] + bx[(j - HB2_D + 1) & bxMask]);
        double y2 = 0.5 * bw[c2 & bwMask] + hb2[0] * (bw[(c2 - 1) & bwMask] + bw[(c2 + 1) & bwMask]);
        stage2Taps (std::make_integer_sequence<int, HB2_D - 1> {}, o2, y2, c2);

        bw[(2 * j) & bwMask] = fn (bx[(j - HB2_D) & bxMask]);
        bw[(2 * j + 1) & bwMask] = fn (2.0 * o2);
        ++j;
        return y2;
    }

    const double* hb;
    const double* hb2;
    std::array<double, 128> x {};
    std::array<double, 256> w {};
    std::array<double, 64> bx {};
    std::array<double, 128> bw {};
    int i = 0;
    int j = 0;
};

// A Channel holding an Oversampler is copied whole, table pointers included.
static_assert (std::is_trivially_copyable_v<Oversampler>);
} // namespace ob
