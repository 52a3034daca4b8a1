/*
 * Checks a 4x oversampler built from two half-band stages, first its filter tables and then the
 * streaming object. The table tests rebuild the design independently, evaluate its frequency
 * response and race eight threads to the first use. The stream tests mostly push a known signal
 * through run(), which returns one output per input with the delay left in, so expectations
 * compare output n with input n - OS_LATENCY. Where a check needs settled values it skips the
 * start-up, at least twice the latency. Bitwise comparison is used where two runs must do
 * identical arithmetic, and small tolerances where rounding may differ.
 */
#include <ObFx/Oversampler.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

// As the function at the 4x rate this leaves only the filters at work, so a test using it measures
// the two stages alone.
double identity (double v) noexcept { return v; }

/** Runs input through a fresh Oversampler with the given function. */
template <typename Fn>
std::vector<double> run (const std::vector<double>& input, Fn&& fn)
{
    // The instance starts from reset and fn stays one object for the whole run, so a function with
    // state keeps it from sample to sample.
    ob::Oversampler os;
    std::vector<double> out;
    out.reserve (input.size());
    for (const double v : input)
        out.push_back (os.step (v, fn));
    return out;
}

// The length must be at least 1, since the first element is written unconditionally.
std::vector<double> impulse (int length)
{
    std::vector<double> v ((size_t) length, 0.0);
    v[0] = 1.0;
    return v;
}

std::vector<double> sine (int length, double hz, double rate, double amplitude)
{
    // The phase is computed from n each time instead of being accumulated, so rounding errors do
    // not build up over long signals.
    std::vector<double> v ((size_t) length);
    for (int n = 0; n < length; ++n)
        v[(size_t) n] = amplitude * std::sin (2.0 * pi * hz * n / rate);
    return v;
}

// Stricter than ==: 0.0 and -0.0 differ here, while a NaN matches another with the same bits.
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }

/** The magnitude of a half-band, given its stored taps, at frequency f (in cycles per sample
    of the filter's own rate): centre 0.5 plus each stored tap at its two odd offsets. */
double halfbandResponse (const std::vector<double>& taps, double f)
{
    // At f = 0 every cosine is 1, so taps summing to 0.25 give 0.5 + 2 * 0.25 = 1. At f = 0.5
    // every cosine is -1 and the result is 0.
    double h = 0.5;
    for (size_t t = 0; t < taps.size(); ++t)
        h += 2.0 * taps[t] * std::cos (2.0 * pi * f * (double) (2 * t + 1));
    return h;
}

// A table together with the parameters that should reproduce it. The table is held by reference,
// so it must outlive the row.
struct TableRow
{
    const char* name;
    const std::vector<double>& table;
    int m;
    double beta;
    size_t size;
    double passEdge; // cycles per sample at the stage's output rate
    double stopEdge;
};

std::vector<TableRow> tableRows()
{
    // Each pair of edges adds up to 0.5, because a half-band's response is mirrored about a
    // quarter of its rate: 0.225 + 0.275 and 0.11 + 0.39.
    return { { "HB", ob::halfbandTable(), ob::HB_M, 10.5, 36, 0.225, 0.275 },
             { "HB2", ob::halfbandTable2(), ob::HB2_M, 13.0, 8, 0.11, 0.39 } };
}
} // namespace

TEST (HalfbandTables, HaveTheDesignedShape)
{
    for (const auto& row : tableRows())
    {
        SCOPED_TRACE (row.name);
        const auto& c = row.table;
        ASSERT_EQ (c.size(), row.size);

        double sum = 0.0;
        for (const double v : c)
            sum += v;
        // The centre tap of 0.5 is not stored, so the stored side has to sum to 0.25 for unity
        // gain at DC.
        EXPECT_NEAR (sum, 0.25, 1e-15);

        // The tap next to the centre is the largest and lies just below 1/pi.
        EXPECT_LT (c[0], 1.0 / pi);
        EXPECT_GT (c[0], 0.3);
        for (size_t t = 0; t < c.size(); ++t)
        {
            // The ideal taps follow sin (pi k / 2) / (pi k) at odd k, so the sign alternates: 1/pi
            // at k = 1, then -1/(3 pi) at k = 3.
            EXPECT_EQ (c[t] > 0.0, t % 2 == 0) << "sign of tap " << t;
            if (t > 0)
            {
                EXPECT_LT (std::abs (c[t]), std::abs (c[t - 1])) << "tap " << t << " does not shrink";
            }
        }
    }
}

TEST (HalfbandTables, MatchAnIndependentKaiserDesign)
{
    // The same design through the library's Bessel function instead of the fixed series.
    for (const auto& row : tableRows())
    {
        SCOPED_TRACE (row.name);
        const size_t n = (size_t) (row.m + 1) / 2;
        std::vector<double> expected (n);
        double sum = 0.0;
        for (size_t t = 0; t < n; ++t)
        {
            const double k = (double) (2 * t + 1);
            // Dividing by m + 1 keeps r below 1 even at the outermost tap, so the square root
            // below never gets a negative argument.
            const double r = k / (row.m + 1);
            expected[t] = std::sin (pi * k / 2.0) / (pi * k) * std::cyl_bessel_i (0.0, row.beta * std::sqrt (1.0 - r * r))
                          / std::cyl_bessel_i (0.0, row.beta);
            sum += expected[t];
        }

        const auto designed = ob::halfband (row.m, row.beta);
        ASSERT_EQ (designed.size(), n);
        for (size_t t = 0; t < n; ++t)
        {
            // The window changes the sum of the taps, so the expected ones are rescaled to 0.25
            // before comparing.
            EXPECT_NEAR (designed[t], expected[t] * 0.25 / sum, 1e-15) << "tap " << t;
            EXPECT_TRUE (sameBits (designed[t], row.table[t])) << "the shared table differs at tap " << t;
        }
    }
}

TEST (HalfbandTables, PassAndStopTheirBands)
{
    for (const auto& row : tableRows())
    {
        SCOPED_TRACE (row.name);
        for (double f = 0.0; f <= 0.5; f += 0.0005)
        {
            // Between the two edges nothing is checked: that is the transition band, where the
            // response falls through 0.5 at f = 0.25.
            const double h = halfbandResponse (row.table, f);
            if (f <= row.passEdge)
            {
                EXPECT_NEAR (h, 1.0, 1e-5) << "pass band at " << f;
            }
            else if (f >= row.stopEdge)
            {
                EXPECT_NEAR (h, 0.0, 1e-5) << "stop band (-100 dB) at " << f;
            }
        }
    }
}

TEST (HalfbandTables, OddLengthsOnlyAndNothingForNoTaps)
{
    EXPECT_EQ (ob::halfband (1, 5.0).size(), 1u);
    // A single tap carries the whole side sum, so normalising makes it 0.25 whatever the window
    // does.
    EXPECT_NEAR (ob::halfband (1, 5.0)[0], 0.25, 1e-17);
    EXPECT_TRUE (ob::halfband (0, 5.0).empty());
    EXPECT_TRUE (ob::halfband (-3, 5.0).empty());
}

TEST (HalfbandTables, AreBuiltOnceForConcurrentFirstUsers)
{
    // In a process of its own, so that these threads are the tables' first users whatever ran
    // before in this one.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // With the threadsafe style the child process runs this test again from its start, so nothing
    // ahead of EXPECT_EXIT may touch the tables, or the race would find them already built.
    const auto race = []
    {
        constexpr int numThreads = 8;
        std::latch start (numThreads);
        std::vector<const double*> first (numThreads), second (numThreads);
        std::vector<std::thread> threads;
        for (int n = 0; n < numThreads; ++n)
            threads.emplace_back ([&, n]
                                  {
                                      // No thread passes until all eight have arrived, which
                                      // brings their first constructions as close together as
                                      // possible.
                                      start.arrive_and_wait();
                                      const ob::Oversampler os;
                                      first[(size_t) n] = os.stage1Table();
                                      second[(size_t) n] = os.stage2Table(); });
        // The joins must come before the results are read; they also keep the captured locals
        // alive for as long as the threads use them.
        for (auto& t : threads)
            t.join();

        auto shared = ob::halfbandTable().size() == 36u && ob::halfbandTable2().size() == 8u;
        for (int n = 0; n < numThreads; ++n)
            shared = shared && first[(size_t) n] == ob::halfbandTable().data() && second[(size_t) n] == ob::halfbandTable2().data();
        // Expectations that fail in the child do not reach the parent, so the verdict travels as
        // the exit code.
        std::exit (shared ? 0 : 1);
    };
    EXPECT_EXIT (race(), testing::ExitedWithCode (0), "") << "every thread sees the one pair of tables";
}

TEST (Oversampler, LatencyIsBothStagesThereAndBack)
{
    static_assert (ob::OS_LATENCY == 80);
    // HB_D counts base samples and is spent once each way. HB2_D counts samples at the double
    // rate, so its two passes add up to HB2_D base samples.
    static_assert (ob::OS_LATENCY == 2 * ob::HB_D + ob::HB2_D);
}

TEST (Oversampler, IsTriviallyCopyableAndACopyCarriesOn)
{
    static_assert (std::is_trivially_copyable_v<ob::Oversampler>);

    ob::Oversampler a;
    const auto input = sine (400, 997.0, 48000.0, 0.8);
    for (size_t n = 0; n < 200; ++n)
        a.step (input[n], identity);

    ob::Oversampler b = a;
    // A copy points to the same shared table instead of owning one; only the signal history and
    // the counters are its own.
    EXPECT_EQ (b.stage1Table(), a.stage1Table());
    for (size_t n = 200; n < input.size(); ++n)
    {
        const double ya = a.step (input[n], identity);
        const double yb = b.step (input[n], identity);
        ASSERT_TRUE (sameBits (ya, yb)) << "step " << n;
    }
}

TEST (Oversampler, ImpulseResponseIsTheLatencyLateAndSymmetric)
{
    const auto h = run (impulse (320), identity);

    size_t peak = 0;
    double sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
    {
        sum += h[n];
        // The strict comparison keeps the first of equal maxima, so a peak that was flat over two
        // samples would be reported at the earlier one.
        if (h[n] > h[peak])
            peak = n;
    }
    EXPECT_EQ (peak, (size_t) ob::OS_LATENCY);
    EXPECT_LT (h[peak], 1.0);
    EXPECT_GT (h[peak], 0.98);
    // The sum of an impulse response is its gain at DC.
    EXPECT_NEAR (sum, 1.0, 1e-14);

    for (size_t m = 1; m <= 80; ++m)
        EXPECT_NEAR (h[80 + m], h[80 - m], 1e-16) << "offset " << m;

    // The filters' outer taps leave only values far below the ripple outside 5..155; beyond the
    // cascade's length, 2..158, the response is exactly 0.
    for (size_t n = 0; n < h.size(); ++n)
    {
        if (n < 5 || n > 155)
        {
            EXPECT_LT (std::abs (h[n]), 1e-14) << "step " << n;
        }
        // The outermost taps sit at offset 71 at the double rate and 15 at the 4x rate. Two passes
        // through each reach 71 + 7.5 = 78.5 base samples, so whole steps run from 80 - 78 to 80 +
        // 78.
        if (n < 2 || n > 158)
        {
            EXPECT_EQ (h[n], 0.0) << "step " << n;
        }
    }
}

TEST (Oversampler, PassesDcAndAudioUnchangedButLate)
{
    struct Row
    {
        const char* name;
        std::vector<double> input;
        double tolerance;
    };
    // The chain is linear with the identity function, so the error scales with the input: a
    // quarter of the amplitude gets a quarter of the tolerance.
    const std::vector<Row> rows {
        { "DC 0.7", std::vector<double> (1000, 0.7), 1e-14 },
        { "DC -1", std::vector<double> (1000, -1.0), 1e-14 },
        { "1 kHz at 48 kHz", sine (4800, 1000.0, 48000.0, 1.0), 1.5e-6 },
        { "1 kHz at 48 kHz, 0.25", sine (4800, 1000.0, 48000.0, 0.25), 0.25 * 1.5e-6 },
        { "10 kHz at 48 kHz", sine (4800, 10000.0, 48000.0, 1.0), 1.5e-5 },
        { "20 kHz at 44.1 kHz", sine (4410, 20000.0, 44100.0, 1.0), 1.5e-5 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto out = run (row.input, identity);
        // By step 160 the whole 158-step reach of the filters lies inside the signal, so its
        // abrupt start no longer shows.
        for (size_t n = 2 * ob::OS_LATENCY; n < out.size(); ++n)
            ASSERT_NEAR (out[n], row.input[n - ob::OS_LATENCY], row.tolerance) << "step " << n;
    }
}

TEST (Oversampler, CallsTheFunctionFourTimesInTimeOrder)
{
    // The 4x-rate stream that the function sees is the impulse interpolated twice: linear
    // phase, so symmetric about its centre, where the impulse itself arrives unchanged.
    std::vector<double> seen;
    ob::Oversampler os;
    constexpr int steps = 100;
    for (int n = 0; n < steps; ++n)
    {
        os.step (n == 0 ? 1.0 : 0.0, [&] (double v)
                 {
                     seen.push_back (v);
                     return v; });
        ASSERT_EQ (seen.size(), (size_t) (4 * (n + 1))) << "step " << n;
    }

    // This is the way up alone: 160 samples at the 4x rate are 40 base steps, half the round trip.
    // The 100 steps give 400 values, enough for the mirror check to reach index 320.
    constexpr size_t centre = 4 * ob::HB_D + 2 * ob::HB2_D; // 160
    EXPECT_EQ (seen[centre], 1.0);
    for (size_t m = 1; m <= centre; ++m)
        EXPECT_NEAR (seen[centre + m], seen[centre - m], 1e-16) << "offset " << m;
}

TEST (Oversampler, TheWayDownCarriesWhatTheFunctionReturns)
{
    const auto input = sine (600, 1234.0, 48000.0, 0.9);
    const auto plain = run (input, identity);
    const auto doubled = run (input, [] (double v)
                              { return 2.0 * v; });
    // Doubling only raises the exponent of a double, so it passes through every product and sum
    // without new rounding and the bits can be compared.
    for (size_t n = 0; n < input.size(); ++n)
        ASSERT_TRUE (sameBits (doubled[n], 2.0 * plain[n])) << "step " << n;

    // The input is silent, so the output can only come from the function's return value, which
    // shows the unity DC gain of the way down.
    const auto constant = run (std::vector<double> (400, 0.0), [] (double)
                               { return 0.375; });
    for (size_t n = 2 * ob::OS_LATENCY; n < constant.size(); ++n)
        ASSERT_NEAR (constant[n], 0.375, 1e-15) << "step " << n;
}

TEST (Oversampler, ZeroInGivesExactlyZeroFromReset)
{
    for (const auto& out : { run (std::vector<double> (2000, 0.0), identity),
                             run (std::vector<double> (2000, 0.0), [] (double v)
                                  { return v * v * v - 0.5 * v; }) })
        for (size_t n = 0; n < out.size(); ++n)
            ASSERT_EQ (out[n], 0.0) << "step " << n;
}

TEST (Oversampler, CountersWrapWithoutATrace)
{
    // A signal of exactly 48 samples' period comes out with the same period bit for bit, so any
    // trace of the counters' wrap at 65536 (not a multiple of 48) would show.
    constexpr int period = 48;
    // One stored cycle is replayed by index, since computing the sine for a growing n would round
    // differently from period to period.
    const auto cycle = sine (period, 1000.0, 48000.0, 0.9);
    ob::Oversampler os;
    std::vector<double> out;
    constexpr int steps = 65536 + 2000;
    for (int n = 0; n < steps; ++n)
    {
        out.push_back (os.step (cycle[(size_t) (n % period)], identity));
        if (n == 65534)
        {
            EXPECT_EQ (os.baseCounter(), 65535);
            // The double-rate counter advances twice per step: after 65535 steps it has counted
            // 131070, which is 65534 modulo 65536.
            EXPECT_EQ (os.doubleRateCounter(), 65534);
        }
        if (n == 65535)
        {
            EXPECT_EQ (os.baseCounter(), 0);
            EXPECT_EQ (os.doubleRateCounter(), 0);
        }
    }

    // Starting at 320 keeps the earlier sample of each pair, at 272 or later, clear of the
    // start-up as well.
    for (size_t n = 4 * ob::OS_LATENCY; n < out.size(); ++n)
        ASSERT_TRUE (sameBits (out[n], out[n - period])) << "step " << n;
}

TEST (Oversampler, ResetRestoresTheConstructedState)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    const auto input = sine (500, 3000.0, 48000.0, 0.5);
    const auto fresh = run (input, identity);

    ob::Oversampler os;
    const auto* tables = os.stage1Table();
    const auto* tables2 = os.stage2Table();
    // Noise through a nonlinear function fills the histories with values unrelated to the later
    // input, and 777 steps leave both counters away from 0, so anything reset() missed would
    // change the output bits.
    for (int n = 0; n < 777; ++n)
        os.step (noise (rng), [] (double v)
                 { return std::tanh (3.0 * v); });
    os.reset();

    EXPECT_EQ (os.baseCounter(), 0);
    EXPECT_EQ (os.doubleRateCounter(), 0);
    EXPECT_EQ (os.stage1Table(), tables);
    EXPECT_EQ (os.stage2Table(), tables2);
    for (size_t n = 0; n < input.size(); ++n)
        ASSERT_TRUE (sameBits (os.step (input[n], identity), fresh[n])) << "step " << n;
}
