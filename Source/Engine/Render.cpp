/*
 * Renders one sub-block at a time: the parameters become Settings, a changed model or lookahead
 * starts a fade to the other path, glides and time constants are spread into per-sample lanes, and
 * a sample loop then runs voice over them. The lanes have to be filled first because voice reads
 * its mix, gain and ballistics from them. The shown loops hold cursor and channel state in locals,
 * so they write it back before finishSubBlock flushes the members, feeds the compression memory
 * and adds to the meter frame. Of the two paths, cur is the running one; the other is heard only
 * while xf is below 1.
 */
#include "Voice.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace ruva
{
namespace
{
constexpr double inputLimit = 64.0;
constexpr double tiny = 1e-20;
constexpr double outputGuard = 1e9;
constexpr double fadeSeconds = 0.02;
constexpr double glideSeconds = 0.02;
// Without this snap the exponential approach would keep a glide moving by ever smaller steps, and
// the sample lanes would be refilled for them.
constexpr double glideSnap = 1e-5;
constexpr double sidechainOnAbove = 20.5;
// Below 2^53, about 9e15, so the counter still converts to double exactly when it is compared.
constexpr double counterLimit = 4e15;
constexpr int frameLength = 256;
constexpr double pi = 3.141592653589793;

// Turns a NaN into silence and limits the rest: an infinite input becomes 64 or -64 by its sign.
// NaN is tested first because the clamp's comparisons would all be false for it and let it
// through.
double clean (float sample) noexcept
{
    const auto v = (double) sample;
    if (std::isnan (v) || (v > -tiny && v < tiny))
        return 0.0;
    return std::clamp (v, -inputLimit, inputLimit);
}

/** Calls f with the model number as a compile-time constant, so that each model's traits
        fold into its own copy of the code. */
template <typename F>
forcedinline decltype (auto) withModel (int id, F&& f) noexcept
{
    // The default case stands for model 4, so a sixth model would silently run as the fifth
    // without this check.
    static_assert (numModels == 5);
    switch (id)
    {
        case 0:
            return f (std::integral_constant<int, 0> {});
        case 1:
            return f (std::integral_constant<int, 1> {});
        case 2:
            return f (std::integral_constant<int, 2> {});
        case 3:
            return f (std::integral_constant<int, 3> {});
        default:
            return f (std::integral_constant<int, 4> {});
    }
}

// Zeroes values near nothing, so that decaying recursive state does not sink into denormal
// numbers, which can be slow to compute with. Unlike the input conversion it zeroes infinities
// too: in a recursion they would feed themselves back.
void flush (double& v) noexcept
{
    if (! std::isfinite (v) || (v > -tiny && v < tiny))
        v = 0.0;
}

void flush (ob::DoublePair& v) noexcept
{
    auto a = v.first();
    auto b = v.second();
    flush (a);
    flush (b);
    v = { a, b };
}

} // namespace

Engine::Glide Engine::Glide::towards (double& value, double target, double k) noexcept
{
    const auto start = value;
    auto end = start + (target - start) * k;
    // Within a hair of its target a glide lands on it.
    if (std::abs (target - end) < glideSnap)
        end = target;
    value = end;
    return { start, end };
}

// Second-order high-pass with a Q of 1 / sqrt 2, divided through by a0. The order is b0, b1, b2,
// a1, a2, which gainTarget relies on.
void Engine::updateSidechainFilter (double corner) noexcept
{
    const auto rate = fs.load (std::memory_order_relaxed);
    // The key is the corner as asked for, not as limited below; otherwise a limited corner would
    // never match and the filter would be worked out again on each sub-block.
    scKey = corner;
    // Keeps the corner under half the sample rate: at 48 kHz it stops at 21600 Hz.
    const auto f = 0.45 * rate < corner ? 0.45 * rate : corner;
    const auto w = f * 6.283185307179586 / rate;
    const auto cs = std::cos (w);
    const auto al = std::sin (w) / 1.4142135623730951;
    const auto a0 = 1.0 + al;
    sc[0] = (1.0 + cs) * 0.5 / a0;
    sc[1] = -(1.0 + cs) / a0;
    sc[2] = sc[0];
    sc[3] = -2.0 * cs / a0;
    sc[4] = (1.0 - al) / a0;
}

// n must not exceed subBlock, the length of the lanes. On the first call after prepare the
// settings are taken before the switch is considered, so the path already matches them and no fade
// starts.
void Engine::render (float* L, float* R, int n, const float* params) noexcept
{
    auto settings = readSettings (params);
    if (! ready)
        takeSettingsAtOnce (settings, params);
    switchPathIfAsked (settings, params);
    const auto controls = prepareSampleLoop (settings, params, n);
    auto deepest = 0.0;
    const auto broken = renderSamples (L, R, n, controls, settings.sb, deepest);
    finishSubBlock (n, deepest, broken);
}

// Leaves the filter, its switch, the RMS coefficient and the slope at zero; prepareSampleLoop
// fills these in before a sample is rendered.
Engine::Settings Engine::readSettings (const float* params) const noexcept
{
    Settings s {};
    s.model = modelIndex (params);
    s.sb.threshold = params[param::thr];
    s.sb.ratio = params[param::ratio];
    s.sb.knee = params[param::knee];
    s.sb.range = params[param::range];
    s.sb.link = (double) params[param::link] / 100.0;
    s.corner = (double) params[param::scf];
    s.listen = listenFlag.load (std::memory_order_relaxed);
    s.bypass = params[param::bypass] > 0.5f;
    const auto autoGain = params[param::autoGain] > 0.5f ? autoMakeup (s.model, s.sb.threshold, s.sb.ratio, s.sb.knee, s.sb.range) : 0.0;
    const auto makeup = (double) params[param::makeup] + autoGain;
    s.look = lookaheadSamples (params, s.model, fs.load (std::memory_order_relaxed));
    s.col = modelTable[(size_t) s.model].hasColour();
    // Output, makeup and automatic makeup add up in dB and become one linear factor: -6 dB out
    // with 12 dB makeup gives 6 dB, about 1.995.
    s.gainWanted = std::pow (10.0, ((double) params[param::out] + makeup) / 20.0);
    return s;
}

// Puts mix, gain and bypass straight on their targets, so playback does not open with a glide.
// Listen is not set here and still glides up from zero.
void Engine::takeSettingsAtOnce (const Settings& s, const float* params) noexcept
{
    mix = (double) params[param::mix] / 100.0;
    gain = s.gainWanted;
    byp = s.bypass ? 1.0 : 0.0;
    auto& running = paths[(size_t) cur];
    running.id = s.model;
    running.look = s.look;
    running.col = s.col;
    currentLatency.exchange (latencyOf (s.model, s.look));
    ready = true;
}

void Engine::switchPathIfAsked (const Settings& s, const float* params) noexcept
{
    // A model or lookahead change starts the other path and fades over to it; one at a time.
    const auto& running = paths[(size_t) cur];
    // A change asked for during a fade is not lost: the comparison is made again on each
    // sub-block, so once the fade has ended the setting of that moment is taken.
    if (! (xf >= 1.0 && (s.model != running.id || s.look != running.look)))
        return;

    const auto nxt = cur ^ 1;
    auto& next = paths[(size_t) nxt];
    // The new path starts from the running one's state; its own model, lookahead and colour flag
    // are then set over the copy.
    copyPath (next, running);
    next.id = s.model;
    next.look = s.look;
    next.col = s.col;
    ControlRecord warm;
    // Uses targets rather than control, which would also update the path's record of its last time
    // constants and so disturb the slide.
    targets (warm, s.model, params, s.sb.ratio);
    prime (next, warm, s.sb.link);
    // From here cur ^ 1 names the old path, which is how the rest of the sub-block finds the one
    // to fade out.
    cur = nxt;
    xf = 0.0;
    currentLatency.exchange (latencyOf (next.id, next.look));
}

Engine::Controls Engine::prepareSampleLoop (Settings& s, const float* params, int n) noexcept
{
    const auto rate = fs.load (std::memory_order_relaxed);
    Controls k {};
    k.fading = xf < 1.0;

    // The negated equality makes a NaN count as changed. After prepare the key is -1, so the
    // filter is worked out for the new rate.
    if (! (scKey == s.corner))
        updateSidechainFilter (s.corner);
    s.sb.sc = sc;
    s.sb.scOn = s.corner > sidechainOnAbove;

    // Call control once per path and sub-block: it records the new targets, so a second call would
    // find nothing moved and drop the slide.
    control (k.running, paths[(size_t) cur], params, s.sb.ratio);
    if (k.fading)
        control (k.fadingOut, paths[(size_t) (cur ^ 1)], params, s.sb.ratio);
    // One-pole smoothing over 8 ms: at 48 kHz that is 384 samples, giving about 0.0026.
    s.sb.aRms = 1.0 - std::exp (-1.0 / (rate * 0.008));
    s.sb.slope = 1.0 - 1.0 / s.sb.ratio;

    // The share grows with the length, so the glide speed does not depend on how the host cuts its
    // blocks. At 48 kHz 128 samples are 128 / 960 of the time constant, which gives about 0.125.
    const auto kg = 1.0 - std::exp (-n / (rate * glideSeconds));
    Glides glides;
    glides.mix = Glide::towards (mix, (double) params[param::mix] / 100.0, kg);
    glides.gain = Glide::towards (gain, s.gainWanted, kg);
    glides.byp = Glide::towards (byp, s.bypass ? 1.0 : 0.0, kg);
    glides.lis = Glide::towards (lis, s.listen ? 1.0 : 0.0, kg);
    // Comes before the coefficient lanes, which read the positions tt that it fills.
    fillSampleLanes (n, glides);
    fillCoefficientLanes (coefficientLanes[0], k.running, n);
    if (k.fading)
        fillCoefficientLanes (coefficientLanes[1], k.fadingOut, n);
    return k;
}

// Without a fade the model is chosen once per sub-block, outside the sample loop. A fade is
// decided by k.fading, which also says whether the fading path's coefficients were filled in.
bool Engine::renderSamples (float* L, float* R, int n, const Controls& k, const SubBlock& sb, double& deepest) noexcept
{
    if (k.fading)
        return renderFading (L, R, n, k.running, k.fadingOut, sb, deepest);

    const auto steady = [&] (auto id) noexcept
    {
        constexpr auto M = decltype (id)::value;
        constexpr auto& m = modelTable[M];
        // A feed-forward peak detector without colour runs in vector passes.
        if constexpr (! m.feedback && ! m.rms && ! m.progressive && ! m.hasColour())
            return renderFeedForward<M> (L, R, n, sb, deepest);
        else
            return renderSteady<M> (L, R, n, k.running, sb, deepest);
    };
    return withModel (paths[(size_t) cur].id, steady);
}

void Engine::finishSubBlock (int n, double deepest, bool broken) noexcept
{
    // gr keeps the lowest value over several sub-blocks, until finishMeterFrame hands it on and
    // sets it back to zero.
    if (gr > deepest)
        gr = deepest;
    // Updated before the flush, so that a memory value gone non-finite is zeroed in the same
    // sub-block.
    updateMemory (deepest, n);
    flushState();
    if (t > counterLimit)
        restartCounter();
    if (broken)
        recoverFromFault();
    finishMeterFrame (n);
}

void Engine::restartCounter() noexcept
{
    // The queues' stamps start again with the counter.
    t = 0;
    for (auto& path : paths)
        for (auto& c : path.ch)
            c.qh = c.qt = 0;
}

Engine::Cursor Engine::cursor() noexcept
{
    return { delay[0].data(), delay[1].data(), dpos, t, inPk, outPk };
}

// Counterpart of cursor: a loop that advances a Cursor has to end here, or the next sub-block
// would overwrite the same delay positions and lose the peaks.
void Engine::keep (const Cursor& at) noexcept
{
    dpos = at.pos;
    t = at.time;
    inPk = at.inPk;
    outPk = at.outPk;
}

void Engine::fillSampleLanes (int n, const Glides& glides) noexcept
{
    auto& lanes = sampleLanes;
    // The positions depend on the length alone, which hardly ever changes.
    if (lanes.ttLength != n)
    {
        // Runs from 1 / n to exactly 1, so the last sample reaches the end of each glide and the
        // next sub-block carries on without a repeated value.
        for (int i = 0; i < n; ++i)
            lanes.tt[(size_t) i] = (double) (i + 1) / (double) n;
        lanes.ttLength = n;
    }
    // Settled glides give constant lanes: filled once, they hold until a glide moves again.
    const auto settled = glides.mix.start == glides.mix.end && glides.gain.start == glides.gain.end
                         && glides.byp.start == glides.byp.end && glides.lis.start == glides.lis.end;
    const std::array<double, 4> values { glides.mix.end, glides.gain.end, glides.byp.end, glides.lis.end };
    // Constant lanes also serve a shorter sub-block, hence the comparison with the filled length
    // rather than equality.
    if (settled && values == lanes.steady && n <= lanes.steadyLength)
        return;
    lanes.steady = values;
    // Zero after a moving glide forces the next fill, since the lanes then hold a ramp and not the
    // values in steady.
    lanes.steadyLength = settled ? n : 0;
    for (int i = 0; i < n; ++i)
    {
        const auto tt = lanes.tt[(size_t) i];
        const auto b = glides.byp.at (tt);
        const auto g = glides.gain.at (tt);
        // Bypass is folded into the other two lanes: at b = 1 wet is 0 and the gain 1, leaving the
        // delayed input. Halfway, with mix 0.8 and gain 2, wet is 0.4 and the gain 1.5.
        lanes.wet[(size_t) i] = glides.mix.at (tt) * (1.0 - b);
        lanes.gain[(size_t) i] = g + b * (1.0 - g);
        lanes.lis[(size_t) i] = glides.lis.at (tt);
    }
}

// d is the whole move across the sub-block, so a + d * tt arrives at the new coefficient on the
// last sample. The positions in tt must already be those for n.
void Engine::fillCoefficientLanes (CoefficientLanes& out, const ControlRecord& k, int n) const noexcept
{
    const auto settled = k.d[0] == 0.0 && k.d[1] == 0.0 && k.d[2] == 0.0;
    if (settled && k.a == out.steady && n <= out.steadyLength)
        return;
    out.steady = k.a;
    out.steadyLength = settled ? n : 0;
    for (int i = 0; i < n; ++i)
    {
        const auto tt = sampleLanes.tt[(size_t) i];
        out.attack[(size_t) i] = k.a[0] + k.d[0] * tt;
        out.release[(size_t) i] = k.a[1] + k.d[1] * tt;
        out.slowRelease[(size_t) i] = k.a[2] + k.d[2] * tt;
    }
}

// Writes the sample into the delay lines before voice reads them, so a lookahead of zero finds the
// current sample. A mono input feeds both channels alike.
forcedinline Engine::SampleIn Engine::takeSample (float* L, float* R, int i, int n, Cursor& at) noexcept
{
    SampleIn in {};
    in.xl = clean (L[i]);
    in.xr = R != nullptr ? clean (R[i]) : in.xl;
    at.delayL[at.pos] = (float) in.xl;
    at.delayR[at.pos] = (float) in.xr;
    in.i = i;
    in.last = i == n - 1;
    return in;
}

forcedinline bool Engine::giveSample (float* L, float* R, int i, const SampleIn& in, double l, double r, Cursor& at) noexcept
{
    // Advanced only after voice has run, which stamps its queues with the sample's own time and
    // reads back from its own position.
    at.time = at.time + 1;
    at.pos = (at.pos + 1) & dlenMask;

    auto broken = false;
    // Written as a negated range so that NaN fails it too. One bad channel silences both, and the
    // peaks below then see zero instead of the bad value.
    if (! (l > -outputGuard && l < outputGuard && r > -outputGuard && r < outputGuard))
    {
        l = r = 0.0;
        broken = true;
    }
    L[i] = (float) l;
    if (R != nullptr)
        R[i] = (float) r;

    at.inPk = std::max ({ at.inPk, std::abs (in.xl), std::abs (in.xr) });
    at.outPk = std::max ({ at.outPk, std::abs (l), std::abs (r) });
    return broken;
}

// Channel recursion runs in c0 and c1, while lookahead queues and colour state are still changed
// in the path itself. Returns true if a sample had to be silenced.
template <int Model>
bool Engine::renderSteady (float* L, float* R, int n, const ControlRecord& k, const SubBlock& sb, double& deepest) noexcept
{
    auto& A = paths[(size_t) cur];
    const auto det = detectorFor<Model> (sb);
    const auto& kl = coefficientLanes[0];
    auto at = cursor();
    auto c0 = Running::of (A.ch[0]);
    auto c1 = Running::of (A.ch[1]);
    auto lowest = deepest;
    auto broken = false;
    for (int i = 0; i < n; ++i)
    {
        const auto in = takeSample (L, R, i, n, at);
        const auto a = voice<Model> (A, c0, c1, k, kl, sb, det, in, at);
        if (a.both < lowest)
            lowest = a.both;
        // The call must stay on the right of |=, which always evaluates it; a short-circuiting ||
        // would stop writing output after the first broken sample.
        broken |= giveSample (L, R, i, in, a.l, a.r, at);
    }
    c0.keepIn (A.ch[0]);
    c1.keepIn (A.ch[1]);
    keep (at);
    deepest = lowest;
    return broken;
}

// Both paths hear the same input and read the same delay lines. A is the new path and B the old
// one, matching the order of the coefficient lanes.
bool Engine::renderFading (float* L, float* R, int n, const ControlRecord& kA, const ControlRecord& kB, const SubBlock& sb, double& deepest) noexcept
{
    // A fade lasts 20 ms and runs two models: one dispatch per sample is cheap enough here.
    const auto detectorOf = [this, &sb] (int model) noexcept
    {
        const auto make = [this, &sb] (auto id) noexcept
        { return detectorFor<decltype (id)::value> (sb); };
        return withModel (model, make);
    };
    const auto run = [this, &sb] (Path& P, Running& c0, Running& c1, const ControlRecord& k, const CoefficientLanes& kl, const Detector& det, const SampleIn& in, const Cursor& at) noexcept
    {
        const auto sample = [&] (auto id) noexcept
        { return voice<decltype (id)::value> (P, c0, c1, k, kl, sb, det, in, at); };
        return withModel (P.id, sample);
    };
    auto& A = paths[(size_t) cur];
    auto& B = paths[(size_t) (cur ^ 1)];
    const auto detA = detectorOf (A.id);
    const auto detB = detectorOf (B.id);
    // At 48 kHz a step of 1 / 960 per sample.
    const auto dxf = 1.0 / (fs.load (std::memory_order_relaxed) * fadeSeconds);
    auto at = cursor();
    auto a0 = Running::of (A.ch[0]);
    auto a1 = Running::of (A.ch[1]);
    auto b0 = Running::of (B.ch[0]);
    auto b1 = Running::of (B.ch[1]);
    auto broken = false;
    for (int i = 0; i < n; ++i)
    {
        const auto in = takeSample (L, R, i, n, at);
        const auto a = run (A, a0, a1, kA, coefficientLanes[0], detA, in, at);
        auto l = a.l;
        auto r = a.r;
        // The fade may end inside the sub-block; from then on the old path is no longer computed
        // and the new one passes unweighted.
        if (xf < 1.0)
        {
            const auto o = run (B, b0, b1, kB, coefficientLanes[1], detB, in, at);
            // Stops at exactly 1, the value that ends the fade and lets another switch begin.
            xf = xf + dxf < 1.0 ? xf + dxf : 1.0;
            // Raised-cosine crossfade from the old path to the new one.
            const auto w = 0.5 - 0.5 * std::cos (pi * xf);
            // The weight rises from near 0 to 1: at xf = 0.25 it is about 0.146, at 0.5 it is 0.5.
            l = o.l + w * (a.l - o.l);
            r = o.r + w * (a.r - o.r);
        }
        // Only the new path counts here, so meter and compression memory follow it from the first
        // sample of the fade.
        if (a.both < deepest)
            deepest = a.both;
        broken |= giveSample (L, R, i, in, l, r, at);
    }
    a0.keepIn (A.ch[0]);
    a1.keepIn (A.ch[1]);
    b0.keepIn (B.ch[0]);
    b1.keepIn (B.ch[1]);
    keep (at);
    return broken;
}

// Must follow the loops' write-back, which would otherwise put the unflushed values back.
void Engine::flushState() noexcept
{
    for (auto& path : paths)
    {
        for (auto& c : path.ch)
        {
            flush (c.g);
            flush (c.gSlow);
            flush (c.ms);
            flush (c.z1);
            flush (c.z2);
            flush (c.prevOut);
        }
        flush (path.colour.dc);
        flush (path.colour.dcx);
    }
    flush (mem);
}

// Runs when a sample went out of range. The cause may sit in either path or in the delayed audio,
// so all of it is emptied.
void Engine::recoverFromFault() noexcept
{
    // The queues are reset in place: the same audio as fresh ones, without asking for memory.
    for (auto& path : paths)
    {
        for (auto& c : path.ch)
            c.clear();
        path.colour.reset();
    }
    mem = 0.0;
    // Ends a fade in progress: both paths now start from nothing, so there is nothing left to fade
    // from.
    xf = 1.0;
    for (auto& line : delay)
        std::fill (line.begin(), line.end(), 0.0f);
    // A glide starts from its current value and could never leave a NaN, so only non-finite ones
    // are replaced, with the values prepare gives them. Finite ones stay, to avoid a jump.
    if (! std::isfinite (mix))
        mix = 1.0;
    if (! std::isfinite (gain))
        gain = 1.0;
    if (! std::isfinite (byp))
        byp = 0.0;
    if (! std::isfinite (lis))
        lis = 0.0;
}

// Frames close on sub-block ends, so they can run past 256 samples: three sub-blocks of 100 give a
// frame of 300, which is why the span is stored with it.
void Engine::finishMeterFrame (int n) noexcept
{
    meterCount += n;
    if (meterCount < frameLength)
        return;

    const auto w = writeCounter.load (std::memory_order_relaxed);
    // The ring size divides 2^32, so the slots stay in sequence even when the counter wraps.
    auto& slot = meterRing[w % meterRingSize];
    slot.inPk.store ((float) inPk, std::memory_order_relaxed);
    slot.outPk.store ((float) outPk, std::memory_order_relaxed);
    slot.gr.store ((float) gr, std::memory_order_relaxed);
    slot.span.store ((float) meterCount, std::memory_order_relaxed);
    // Published after the entry: a reader that sees the new count sees the whole frame.
    writeCounter.store (w + 1, std::memory_order_release);
    inPk = outPk = gr = 0.0;
    meterCount = 0;
}
} // namespace ruva
