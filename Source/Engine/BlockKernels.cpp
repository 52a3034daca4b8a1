// Compiled once for each vector instruction set the library can target; the processor's best
// one is chosen at run time, so the plug-in loads on any x86-64 and uses AVX2 or AVX-512 where
// they are there.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this file again under this name, once for each further target, so the
// path must match the file's place below an include directory.
#define HWY_TARGET_INCLUDE "Engine/BlockKernels.cpp"
#include <hwy/foreach_target.h>

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#include "BlockKernels.h"

#include <array>
#include <type_traits>

HWY_BEFORE_NAMESPACE();
namespace ruva::kernels::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// The same figures as the scalar render's.
constexpr double ampDbFactor = 8.685889638065035;
constexpr double tinyInput = 1e-20;
constexpr double inputLimit = 64.0;
// A sample must lie strictly inside plus or minus this value, or MixOutput replaces it with
// silence and reports it.
constexpr double outputGuard = 1e9;

// Each pass runs full vectors, then the rest one lane at a time through the same code, so that
// every element gets the same arithmetic whatever its place.
template <class Full, class Body>
HWY_INLINE void forEachLane (int n, Body&& body)
{
    // With n = 10 and four lanes, the body runs at 0 and 4 with full vectors, then at 8 and 9 with
    // one lane. An n of zero runs nothing. The body must take its lane count from the tag it is
    // given.
    const Full full;
    const auto lanes = (int) hn::Lanes (full);
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        body (full, i);
    const hn::CappedTag<double, 1> one;
    for (; i < n; ++i)
        body (one, i);
}

/** A running maximum and a running "all fine" over the lanes of full vectors and of single
    lanes, taken across once at the end rather than at every vector. */
template <class Full>
struct Gather
{
    using One = hn::CappedTag<double, 1>;
    // The maxima start at zero, so add suits magnitudes: negative values would never show, and an
    // empty pass yields 0. fullFine is built by comparing fullMax with itself, which gives an
    // all-true mask, so it must stay declared after fullMax.
    hn::Vec<Full> fullMax;
    hn::Vec<One> oneMax;
    hn::Mask<Full> fullFine;
    bool oneFine;

    // Written out (not as member initialisers) so that it is compiled for the pass's target.
    Gather() : fullMax (hn::Zero (Full {})), oneMax (hn::Zero (One {})), fullFine (hn::Eq (fullMax, fullMax)), oneFine (true) {}

    // The tag's type picks the accumulator at compile time, since a full vector and a single lane
    // are different types and cannot share one.
    template <class D>
    void add (D, hn::Vec<D> v)
    {
        if constexpr (std::is_same_v<D, Full>)
            fullMax = hn::Max (fullMax, v);
        else
            oneMax = hn::Max (oneMax, v);
    }

    template <class D>
    void fine (D d, hn::Mask<D> m)
    {
        if constexpr (std::is_same_v<D, Full>)
            fullFine = hn::And (fullFine, m);
        else
            oneFine = oneFine && hn::AllTrue (d, m);
    }

    // Reduces the full vectors to one number, then compares it with the maximum of the leftover
    // lanes.
    double max() const
    {
        const auto a = hn::GetLane (hn::MaxOfLanes (Full {}, fullMax));
        const auto b = hn::GetLane (oneMax);
        return a > b ? a : b;
    }
    bool allFine() const { return oneFine && hn::AllTrue (Full {}, fullFine); }
};

using Doubles = hn::ScalableTag<double>;

// Writes the cleaned samples twice, as doubles for the calculation and as floats for the delay,
// and returns the largest cleaned magnitude. For example, 100 becomes 64, while 1e-21 and NaN
// become 0.
double CleanInput (const float* in, double* out, float* delay, int n)
{
    Gather<Doubles> peak;
    const auto lanes = [&] (auto d, int i)
    {
        // A float tag with as many lanes as d, so that four doubles, say, pair with four floats.
        const hn::Rebind<float, decltype (d)> f;
        const auto v = hn::PromoteTo (d, hn::LoadU (f, in + i));
        const auto tiny = hn::And (hn::Gt (v, hn::Set (d, -tinyInput)), hn::Lt (v, hn::Set (d, tinyInput)));
        const auto held = hn::Min (hn::Max (v, hn::Set (d, -inputLimit)), hn::Set (d, inputLimit));
        // The NaN test looks at v, not at held, because what Min and Max do with a NaN differs
        // between instruction sets.
        const auto x = hn::IfThenZeroElse (hn::Or (hn::IsNaN (v), tiny), held);
        hn::StoreU (x, d, out + i);
        hn::StoreU (hn::DemoteTo (f, x), f, delay + i);
        peak.add (d, hn::Abs (x));
    };
    forEachLane<Doubles> (n, lanes);
    return peak.max();
}

// Turns each sample's level into a target gain in dB: level over threshold, rounded by the knee,
// times the negative slope, and no lower than -range.
void PeakGainTargets (const double* in, double* gt, int n, const KneeCurve& curve)
{
    const auto K = curve.knee;
    const auto halfK = 0.5 * K;
    // A product with the reciprocal in place of the division: within an ulp, and far cheaper
    // across a vector.
    const auto overTwiceK = 1.0 / (2.0 * K);
    // What the gain computer gives for no overshoot.
    const auto rest = -curve.range > curve.slope * -0.0 ? -curve.range : curve.slope * -0.0;
    const auto lanes = [&] (auto d, int i)
    {
        const auto zero = hn::Zero (d);
        // The small offset keeps the logarithm finite: a zero sample reads as about -120 dB.
        const auto detected = hn::Add (hn::Abs (hn::LoadU (d, in + i)), hn::Set (d, 1e-6));
        // Skips the logarithm when all lanes are quiet. A quiet lane beside a loud one still takes
        // the long way, so quietLevel must not lie above the start of the knee, or the result
        // would depend on how samples are grouped.
        if (hn::AllTrue (d, hn::Lt (detected, hn::Set (d, curve.quietLevel))))
        {
            hn::StoreU (hn::Set (d, rest), d, gt + i);
            return;
        }
        const auto level = hn::Mul (hn::Set (d, ampDbFactor), hn::Log (d, detected));
        const auto x = hn::Sub (level, hn::Set (d, curve.threshold));
        auto ov = zero;
        if (K > 0.0)
        {
            // The corner rounded by a parabola from -K/2 to +K/2 around the threshold.
            const auto twice = hn::Mul (hn::Set (d, 2.0), x);
            const auto e = hn::Add (x, hn::Set (d, halfK));
            const auto parabola = hn::Mul (hn::Mul (e, e), hn::Set (d, overTwiceK));
            // The pieces meet at the corners. With K = 6, an x of -3 gives 0, an x of 0 gives 9 /
            // 12 = 0.75, and an x of 3 gives 36 / 12 = 3, which is x itself.
            ov = hn::IfThenElse (hn::Le (twice, hn::Set (d, -K)), zero, hn::IfThenElse (hn::Ge (twice, hn::Set (d, K)), x, parabola));
        }
        else
        {
            ov = hn::IfThenElse (hn::Gt (x, zero), x, zero);
        }
        const auto g = hn::Mul (hn::Set (d, curve.slope), hn::Neg (ov));
        const auto floor = hn::Set (d, -curve.range);
        // A slope of 0.75 and an overshoot of 8 give -6 dB; a range of 4 would hold that at -4.
        hn::StoreU (hn::IfThenElse (hn::Gt (floor, g), floor, g), d, gt + i);
    };
    forEachLane<Doubles> (n, lanes);
}

// Coefficients that glide linearly are constant throughout when their ends are equal, since
// rounding is monotone; the loop then reads none of them.
inline bool steadyOver (const BallisticsPass& p, int n)
{
    // Reads element n - 1, so n must be at least 1. Coefficients that left their starting value
    // and came back to it would wrongly pass as steady.
    return p.attack[0] == p.attack[n - 1] && p.release[0] == p.release[n - 1] && p.slowRelease[0] == p.slowRelease[n - 1];
}

#if HWY_TARGET == HWY_SCALAR
// One lane only: the same sums, channel by channel.
void Ballistics (const BallisticsPass& p, BallisticsState& st, int n)
{
    // A state above its target means the gain is going down, which uses attack; otherwise it
    // recovers with release.
    const auto towards = [] (double state, double target, double attack, double release)
    { return state > target ? (1.0 - attack) * state + attack * target : (1.0 - release) * state + release * target; };
    for (int i = 0; i < n; ++i)
    {
        for (size_t c = 0; c < 2; ++c)
        {
            const auto x = p.side[c][i];
            const auto gt = p.target[c][i];
            st.ms[c] = (1.0 - p.rmsCoefficient) * st.ms[c] + p.rmsCoefficient * (x * x);
            st.g[c] = towards (st.g[c], gt, p.attack[i], p.release[i]);
            // The slow path shares the attack and differs only in its release. Its state advances
            // even when no output for it is wanted.
            st.gSlow[c] = towards (st.gSlow[c], gt, p.attack[i], p.slowRelease[i]);
            p.g[c][i] = st.g[c];
            if (p.gSlow[c] != nullptr)
                p.gSlow[c][i] = st.gSlow[c];
        }
    }
}
#else
// Runs both channels side by side as the two lanes of one vector. Each sample depends on the one
// before it, so the work cannot be spread along time as in the other passes.
void Ballistics (const BallisticsPass& p, BallisticsState& st, int n)
{
    if (n <= 0)
        return;
    // Two lanes, one per channel, on every target.
    const hn::FixedTag<double, 2> d;
    using V = hn::Vec<decltype (d)>;
    const auto pair = [d] (const std::array<const double*, 2>& of, int i)
    { return hn::InterleaveLower (d, hn::Set (d, of[0][i]), hn::Set (d, of[1][i])); };
    const auto one = hn::Set (d, 1.0);
    const auto rms = hn::Set (d, p.rmsCoefficient);
    const auto rmsKeep = hn::Set (d, 1.0 - p.rmsCoefficient);
    // The state is held in local vectors during the loop and written back once after it.
    auto g = hn::LoadU (d, st.g.data());
    auto gSlow = hn::LoadU (d, st.gSlow.data());
    auto ms = hn::LoadU (d, st.ms.data());

    // keepSlow is a type, so the test for the slow output is settled at compile time and not made
    // for each sample; coefficientsAt supplies either fixed or gliding coefficients.
    const auto run = [&] (auto keepSlow, auto coefficientsAt)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto x = pair (p.side, i);
            ms = hn::MulAdd (rmsKeep, ms, hn::Mul (rms, hn::Mul (x, x)));

            const auto gt = pair (p.target, i);
            const auto [attack, release, slow] = coefficientsAt (i);
            const auto attacked = hn::Mul (attack, gt);
            const auto attackKeep = hn::Sub (one, attack);
            const auto towards = [&] (V state, V coefficient)
            {
                const auto falling = hn::MulAdd (attackKeep, state, attacked);
                const auto rising = hn::MulAdd (hn::Sub (one, coefficient), state, hn::Mul (coefficient, gt));
                // Both results are computed and each lane picks its own, so one channel may attack
                // while the other releases. From 0 towards -10 with an attack of 0.1, the state
                // goes to -1, then to -1.9.
                return hn::IfThenElse (hn::Gt (state, gt), falling, rising);
            };
            g = towards (g, release);
            gSlow = towards (gSlow, slow);

            p.g[0][i] = hn::GetLane (g);
            p.g[1][i] = hn::ExtractLane (g, 1);
            if constexpr (decltype (keepSlow)::value)
            {
                p.gSlow[0][i] = hn::GetLane (gSlow);
                p.gSlow[1][i] = hn::ExtractLane (gSlow, 1);
            }
        }
    };
    const auto withSlow = [&] (auto coefficientsAt)
    {
        // Only the first pointer is tested, so the two slow outputs must be given or left out
        // together.
        if (p.gSlow[0] != nullptr)
            run (std::true_type {}, coefficientsAt);
        else
            run (std::false_type {}, coefficientsAt);
    };
    if (steadyOver (p, n))
    {
        const std::array<V, 3> steady { hn::Set (d, p.attack[0]), hn::Set (d, p.release[0]), hn::Set (d, p.slowRelease[0]) };
        withSlow ([&steady] (int)
                  { return steady; });
    }
    else
    {
        withSlow ([&] (int i)
                  { return std::array<V, 3> { hn::Set (d, p.attack[i]), hn::Set (d, p.release[i]), hn::Set (d, p.slowRelease[i]) }; });
    }

    hn::StoreU (g, d, st.g.data());
    hn::StoreU (gSlow, d, st.gSlow.data());
    hn::StoreU (ms, d, st.ms.data());
}
#endif

// Blends the fast and slow gains of each channel, draws both channels towards the lower one, and
// returns the lowest gain in dB. With link = 0.5 and gains of -6 and -2, the outputs are -6 and -4
// and the return value is -6.
double LinkGains (const LinkPass& p, int n)
{
    // The lowest gain is the largest reduction.
    Gather<Doubles> deepest;
    const auto twoStage = p.gSlow[0] != nullptr;
    const auto lanes = [&] (auto d, int i)
    {
        const auto path = [&] (size_t c)
        {
            const auto g = hn::LoadU (d, p.g[c] + i);
            // The weights add up to 1, so equal stages keep their value; a slow -10 and a fast -2
            // give -5.6.
            return twoStage ? hn::Add (hn::Mul (hn::Set (d, 0.45), hn::LoadU (d, p.gSlow[c] + i)), hn::Mul (hn::Set (d, 0.55), g)) : g;
        };
        const auto a = path (0);
        const auto b = path (1);
        const auto both = hn::IfThenElse (hn::Lt (a, b), a, b);
        const auto link = hn::Set (d, p.link);
        hn::StoreU (hn::Add (a, hn::Mul (link, hn::Sub (both, a))), d, p.gainDb[0] + i);
        hn::StoreU (hn::Add (b, hn::Mul (link, hn::Sub (both, b))), d, p.gainDb[1] + i);
        // Taken before the link amount is applied, so the returned gain does not depend on it. As
        // Gather starts at zero, gains above 0 dB return as 0.
        deepest.add (d, hn::Neg (both));
    };
    forEachLane<Doubles> (n, lanes);
    return -deepest.max();
}

// Applies the gains to the delayed signal, mixes dry with wet, fades to the side signal while
// listening, and guards the result. Returns the output peak and whether the guard replaced
// anything.
OutputResult MixOutput (const OutputPass& p, int n)
{
    Gather<Doubles> gather;
    const auto lanes = [&] (auto d, int i)
    {
        const hn::Rebind<float, decltype (d)> f;
        const auto one = hn::Set (d, 1.0);
        const auto factor = [&] (hn::Vec<decltype (d)> g)
        {
            // exp (0) is exactly 1, as it is for the scalar library.
            return hn::IfThenElse (hn::Eq (g, hn::Zero (d)), one, hn::Exp (d, hn::Mul (g, hn::Set (d, 1.0 / ampDbFactor))));
        };
        const auto wet = hn::LoadU (d, p.wet + i);
        const auto gain = hn::LoadU (d, p.outGain + i);
        const auto listen = hn::LoadU (d, p.listen + i);
        const auto listening = hn::Gt (listen, hn::Zero (d));
        // Linked channels mostly share one gain: one exponential then serves both.
        const auto gl = hn::LoadU (d, p.gainDbL + i);
        const auto gr = hn::LoadU (d, p.gainDbR + i);
        const auto el = factor (gl);
        // The shortcut needs equality in all lanes; one differing lane costs a second exponential
        // for the whole vector.
        const auto er = hn::AllTrue (d, hn::Eq (gl, gr)) ? el : factor (gr);
        const auto channel = [&] (hn::Vec<decltype (d)> e, const float* tap, const double* side)
        {
            const auto m = hn::PromoteTo (d, hn::LoadU (f, tap + i));
            const auto y = hn::Mul (e, m);
            // A wet of 0 leaves m and a wet of 1 gives gain times y. With m = 0.5, e = 0.5, gain =
            // 1 and wet = 0.5 the result is 0.375.
            const auto v = hn::Add (m, hn::Mul (wet, hn::Sub (hn::Mul (gain, y), m)));
            // Selecting v outright when listen is 0 keeps a side value that is not finite from
            // reaching the output, since zero times infinity would be NaN.
            return hn::IfThenElse (listening, hn::Add (v, hn::Mul (listen, hn::Sub (hn::LoadU (d, side + i), v))), v);
        };
        auto l = channel (el, p.tapL, p.sideL);
        auto r = channel (er, p.tapR, p.sideR);
        const auto low = hn::Set (d, -outputGuard);
        const auto high = hn::Set (d, outputGuard);
        // Comparisons with NaN are false, so NaN fails here as well. A failure in either channel
        // silences that sample in both.
        const auto fine = hn::And (hn::And (hn::Gt (l, low), hn::Lt (l, high)), hn::And (hn::Gt (r, low), hn::Lt (r, high)));
        gather.fine (d, fine);
        l = hn::IfThenElseZero (fine, l);
        r = hn::IfThenElseZero (fine, r);
        hn::StoreU (hn::DemoteTo (f, l), f, p.left + i);
        // Without a right output the right channel is still computed and counts towards peak and
        // guard, so tapR, sideR and gainDbR must be readable even then.
        if (p.right != nullptr)
            hn::StoreU (hn::DemoteTo (f, r), f, p.right + i);
        gather.add (d, hn::Max (hn::Abs (l), hn::Abs (r)));
    };
    forEachLane<Doubles> (n, lanes);
    return { gather.max(), ! gather.allFine() };
}
} // namespace ruva::kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ruva::kernels
{
// Each export builds a table of one kernel's versions for the compiled targets. This part sits
// under HWY_ONCE because the file is compiled repeatedly and the plain functions may be defined
// only once.
HWY_EXPORT (CleanInput);
HWY_EXPORT (PeakGainTargets);
HWY_EXPORT (Ballistics);
HWY_EXPORT (LinkGains);
HWY_EXPORT (MixOutput);

void choose() noexcept
{
    // Detects the processor's instruction sets ahead of time; otherwise the first dispatched
    // kernel call would do it.
    hwy::GetChosenTarget().Update (hwy::SupportedTargets());
}

double cleanInput (const float* in, double* out, float* delay, int n) noexcept
{
    return HWY_DYNAMIC_DISPATCH (CleanInput) (in, out, delay, n);
}

void peakGainTargets (const double* d, double* gt, int n, const KneeCurve& curve) noexcept
{
    const auto pass = HWY_DYNAMIC_DISPATCH (PeakGainTargets);
    pass (d, gt, n, curve);
}

void ballistics (const BallisticsPass& pass, BallisticsState& state, int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (Ballistics)
    (pass, state, n);
}

double linkGains (const LinkPass& pass, int n) noexcept
{
    return HWY_DYNAMIC_DISPATCH (LinkGains) (pass, n);
}

OutputResult mixOutput (const OutputPass& pass, int n) noexcept
{
    return HWY_DYNAMIC_DISPATCH (MixOutput) (pass, n);
}
} // namespace ruva::kernels
#endif
