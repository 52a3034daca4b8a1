/*
 * Renders audio through a compressor one sample at a time, in place. Each host block is cut into
 * sub-blocks; for each of them render turns the parameter array into settings, glides and
 * coefficients, then calls voice per sample to read the delay line, detect the level, compute and
 * smooth the gain, and apply it. Two paths share the delay lines, side-chain coefficients and
 * clock. When the model or lookahead changes, the idle path takes over the active one's state and
 * is faded in. prepare must run before process, because it sizes the delay lines and queues.
 */
#include "PlainCompressor.h"

#include <cmath>

namespace ruva::test
{
// rms, feedback, minKnee, attack, minAttack, release, colour, amount, twoStage, progressive
const PlainCompressor::Row PlainCompressor::rows[5] = {
    { false, false, 0, 1, 0.01, 1, 0, 0, false, false }, // Clean
    { true, false, 0, 1, 0.05, 1, 1, 0.03, false, false }, // VCA
    { false, true, 4, 0.1, 0.02, 1, 1, 0.15, false, false }, // FET
    { false, false, 10, 1, 2, 1, 0, 0, true, false }, // Opto
    { true, false, 12, 1, 0.2, 1.5, 2, 0.05, false, true }, // Vari-Mu
};

// Overshoot in dB above the threshold, with a quadratic knee K dB wide. It joins the straight
// parts without a jump: 0 at d = -K/2 and K/2 at d = K/2. With K = 12 and d = 0 it gives 6 * 6 /
// 24 = 1.5 dB.
double PlainCompressor::over (double d, double K)
{
    // A zero knee must leave here, since the last line divides by K.
    if (! (K > 0))
        return d > 0 ? d : 0;
    if (2 * d <= -K)
        return 0;
    if (2 * d >= K)
        return d;
    return (d + 0.5 * K) * (d + 0.5 * K) / (2 * K);
}

// Gain in dB, zero or negative, from the input level. Ten dB over at ratio 4 with a hard knee
// gives (1 - 1/4) * -10 = -7.5 dB; a range of 6 would stop it at -6.
double PlainCompressor::reduction (int model, double level, double threshold, double ratio, double knee, double range)
{
    const auto& m = rows[model];
    const auto K = m.minKnee > knee ? m.minKnee : knee;
    const auto ov = over (level - threshold, K);
    // The progressive ratio starts at 1 and nears the set ratio as the overshoot grows: 10 dB over
    // at ratio 4 works with about 2.9.
    const auto r = m.progressive ? 1 + (1 - std::exp (-ov / 10)) * (ratio - 1) : ratio;
    const auto g = (1 - 1 / r) * (-ov);
    return -range > g ? -range : g;
}

// The same curve solved from the output level, for models that listen to their own output. An
// input 10 dB over at ratio 4 leaves 2.5 dB over at the output, and 2.5 * (4 - 1) gives the same
// 7.5 dB of reduction.
double PlainCompressor::reductionFromOutput (int model, double level, double threshold, double ratio, double knee, double range)
{
    const auto& m = rows[model];
    const auto K = m.minKnee > knee ? m.minKnee : knee;
    const auto g = -over (level - threshold, K) * (ratio - 1);
    return -range > g ? -range : g;
}

// The clamp to 0..4 keeps the result a valid index into rows.
int PlainCompressor::modelOf (const float* params) const
{
    const auto v = std::nearbyint ((double) params[12]);
    return v < 0 ? 0 : (v > 4 ? 4 : (int) v);
}

// Lookahead in samples: 5 ms at 48 kHz is 240. A feedback model gets none, because its detector
// needs the previous output sample.
int PlainCompressor::lookOf (const float* params, int model) const
{
    if (rows[model].feedback)
        return 0;
    return (int) std::nearbyint ((double) params[7] * 0.001 * fs);
}

// One-pole coefficient for a time constant in ms. The floor of 0.001 ms keeps the division finite;
// 1 ms at 48 kHz gives about 0.0206.
double PlainCompressor::coef (double ms) const
{
    const auto M = 0.001 > ms ? 0.001 : ms;
    return 1 - std::exp (-1 / (M * 0.001 * fs));
}

void PlainCompressor::targets (Control& out, int model, const float* params, double ratio) const
{
    const auto& row = rows[model];
    out.id = model;
    out.m = &row;
    out.d[0] = out.d[1] = out.d[2] = 0;
    const auto x = (double) params[2] * row.attack;
    auto aA = coef (row.minAttack > x ? row.minAttack : x);
    // The feedback loop multiplies its error by about 1 - aA * ratio per sample above the knee.
    // Capping the product at 1.6 holds that factor at -0.6 or above; a product over 2 would make
    // the gain swing ever wider.
    if (row.feedback && aA > 1.6 / ratio)
        aA = 1.6 / ratio;
    // Auto release follows the reduction memory: 0.3 of the set time when mem is 0, twice the set
    // time when it is 1.
    const auto s = params[14] > 0.5f ? 0.3 + 1.7 * mem : 1.0;
    const auto relMs = ((double) params[3] * row.release) * s;
    // A two-stage release of 100 ms becomes 35 ms for the fast stage and 400 to 1200 ms for the
    // slow one, depending on mem.
    const auto aR = coef (row.twoStage ? 0.35 * relMs : relMs);
    const auto aRslow = coef ((4 + 8 * mem) * relMs);
    out.a[0] = aA;
    out.a[1] = aR;
    out.a[2] = aRslow;
    out.amount = row.amount;
    // colour divides by rt, so a row without an amount gets 1 instead of 0.
    out.rt = row.amount > 0 ? std::sqrt (row.amount) : 1.0;
}

// Wraps targets with a slide: when attack, release, auto release or the model changes, the
// coefficients start at their last values and carry the difference in d, which voice adds in
// proportion to b.tt. Other causes, such as a new ratio or the drift of mem, take effect at once.
void PlainCompressor::control (Control& out, PathState& P, const float* params, double ratio) const
{
    targets (out, P.id, params, ratio);
    const auto moved = P.keyId != P.id || ! (P.key[0] == params[2]) || ! (P.key[1] == params[3]) || ! (P.key[2] == params[14]);
    for (int j = 0; j < 3; ++j)
    {
        if (moved)
        {
            const auto target = out.a[j];
            // A negative value marks a path that has no earlier coefficient, so there is nothing
            // to slide from.
            if (P.was[j] >= 0)
            {
                out.a[j] = P.was[j];
                out.d[j] = target - P.was[j];
            }
            P.was[j] = target;
        }
        else
        {
            P.was[j] = out.a[j];
        }
    }
    P.keyId = P.id;
    P.key[0] = params[2];
    P.key[1] = params[3];
    P.key[2] = params[14];
}

// The queue length must stay a power of two, because voice wraps its indices with & 8191.
void PlainCompressor::resetChannel (Chan& c)
{
    c = Chan {};
    c.qv.assign (8192, 0.0);
    c.qi.assign (8192, 0);
}

// Returns the signal state to silence. Collected meter frames and the listen flag are kept, so a
// reader's position in frames() stays valid across a second call.
void PlainCompressor::prepare (double sampleRate)
{
    fs = sampleRate;
    byp = 0;
    mix = 1;
    gain = 1;
    lis = 0;
    ready = false;
    mem = 0;
    delay[0].assign (8192, 0.0f);
    delay[1].assign (8192, 0.0f);
    xf = 1;
    dpos = 0;
    t = 0;
    // No corner is negative, so this makes the first render compute the filter coefficients.
    scKey = -1;
    cur = 0;
    for (auto& P : paths)
    {
        P.id = 0;
        P.look = 0;
        P.cp = 0;
        P.col = false;
        resetChannel (P.ch[0]);
        resetChannel (P.ch[1]);
    }
    inPk = outPk = gr = 0;
    meterCount = 0;
    currentLatency = 0;
}

void PlainCompressor::process (float* L, float* R, int n, const float* params)
{
    for (int off = 0; off < n; off += 128)
        render (L + off, R != nullptr ? R + off : nullptr, n - off < 128 ? n - off : 128, params);
}

void PlainCompressor::colour (PathState& P, const Control& k, double& yl, double& yr, double both)
{
    auto& c0 = P.ch[0];
    auto& c1 = P.ch[1];
    // Read before the write below, this is the sample from 81 calls ago. The same 81 samples are
    // added to the dry tap in voice and to the reported latency, so all three must change
    // together.
    const auto q = (P.cp - 81) & 127;
    const auto wl = c0.cy[(size_t) q];
    const auto wr = c1.cy[(size_t) q];
    c0.cy[(size_t) P.cp] = yl;
    c1.cy[(size_t) P.cp] = yr;
    P.cp = (P.cp + 1) & 127;
    if (k.m->colour == 1)
    {
        const auto rt = k.rt;
        const auto oddL = [&] (double v)
        { return c0.odd.flat (rt * v); };
        const auto oddR = [&] (double v)
        { return c1.odd.flat (rt * v); };
        // Only the shaper's contribution comes from the oversampler; it is added to the delayed
        // plain signal. The drive rt is divided out again, so the amount changes the shape and not
        // the overall level.
        const auto nl = wl + c0.os.step (yl, oddL) / rt;
        const auto nr = wr + c1.os.step (yr, oddR) / rt;
        yl = nl;
        yr = nr;
        return;
    }
    // The even colour deepens with the gain reduction, from 40 % of the amount at 0 dB to all of
    // it at 10 dB. At 5 dB an amount of 0.05 becomes 0.035.
    const auto a = k.amount * (0.4 + 0.6 * std::fmin (1.0, -both / 10));
    const auto dcA = 1 - (1 - std::exp (-1 / (0.03 * fs)));
    const auto evenL = [&] (double v)
    { return c0.even.flat (v); };
    const auto evenR = [&] (double v)
    { return c1.even.flat (v); };
    const auto el = a * c0.os.step (yl, evenL);
    const auto er = a * c1.os.step (yr, evenR);
    // A one-pole high-pass with a 30 ms time constant removes the offset that squaring adds. dcx
    // must still hold the previous input here, so it is stored afterwards.
    c0.dc = dcA * (c0.dc + el - c0.dcx);
    c0.dcx = el;
    c1.dc = dcA * (c1.dc + er - c1.dcx);
    c1.dcx = er;
    yl = wl + c0.dc;
    yr = wr + c1.dc;
}

// Warms up the colour stage of a path about to fade in, by running the last 256 samples before its
// read position through it at the present gain. The path's look, col and channel gains must be set
// first. Without this the empty filters would start with a transient inside the fade.
void PlainCompressor::prime (PathState& P, const Control& k, double link)
{
    for (auto& c : P.ch)
    {
        c.os.reset();
        c.odd.reset();
        c.even.reset();
        c.cy.fill (0.0);
        c.dc = c.dcx = 0;
    }
    if (! P.col)
        return;
    auto ga = P.ch[0].g;
    auto gb = P.ch[1].g;
    if (k.m->twoStage)
    {
        ga = 0.55 * P.ch[0].g + 0.45 * P.ch[0].gSlow;
        gb = 0.55 * P.ch[1].g + 0.45 * P.ch[1].gSlow;
    }
    const auto both = ga < gb ? ga : gb;
    const auto ea = std::exp ((ga + link * (both - ga)) / 8.685889638065035);
    const auto eb = std::exp ((gb + link * (both - gb)) / 8.685889638065035);
    for (int n = 0; n < 256; ++n)
    {
        // The run ends at dpos - look - 1, just before the sample voice reads next, so the history
        // joins without a gap.
        const auto idx = (size_t) ((dpos - P.look - 256 + n) & 8191);
        auto yl = (double) delay[0][idx] * ea;
        auto yr = (double) delay[1][idx] * eb;
        colour (P, k, yl, yr, both);
    }
}

// One output sample from one path. The order matters: the detector reads prevOut from the sample
// before, and prevOut is renewed only after the ballistics have moved.
void PlainCompressor::voice (PathState& P, const Control& k, const Block& b, double& l, double& r, double& both)
{
    const auto& m = *k.m;
    auto& c0 = P.ch[0];
    auto& c1 = P.ch[1];

    // 1. Taps.
    const auto rp = (size_t) ((dpos - P.look) & 8191);
    const auto dl = (double) delay[0][rp];
    const auto dr = (double) delay[1][rp];
    // The dry tap waits for the colour stage too; otherwise a partial mix would comb-filter.
    const auto mp = (size_t) ((dpos - P.look - (P.col ? 81 : 0)) & 8191);
    const auto ml = (double) delay[0][mp];
    const auto mr = (double) delay[1][mp];

    // 2. Detector and gain computer.
    double s[2], gt[2];
    for (int c = 0; c < 2; ++c)
    {
        auto& C = P.ch[c];
        auto d = m.feedback ? C.prevOut : (c == 0 ? b.xl : b.xr);
        if (b.scOn)
        {
            const auto y = sc[0] * d + C.z1;
            C.z1 = sc[1] * d - sc[3] * y + C.z2;
            C.z2 = sc[2] * d - sc[4] * y;
            d = y;
        }
        s[c] = d;
        // Kept up for every model, so that a switch to an RMS model starts from a real average.
        C.ms = C.ms + b.aRms * (d * d - C.ms);
        // The factors are 10 / ln 10 for power and 20 / ln 10 for amplitude. The small addends
        // keep the logarithm finite and put silence at -120 dB in both cases.
        const auto level = m.rms ? 4.3429448190325175 * std::log (C.ms + 1e-12) : 8.685889638065035 * std::log (std::fabs (d) + 1e-6);
        gt[c] = m.feedback ? reductionFromOutput (P.id, level, b.threshold, b.ratio, b.knee, b.range)
                           : reduction (P.id, level, b.threshold, b.ratio, b.knee, b.range);
    }

    // 3. Lookahead: a sliding minimum in a monotone queue.
    if (P.look > 0)
    {
        for (int c = 0; c < 2; ++c)
        {
            auto& C = P.ch[c];
            // Older values that are no deeper than the new one can never be the minimum again, so
            // they go. After -1, -3, -2 the queue holds -3, -2, and its head is the minimum.
            while (C.qt > C.qh && C.qv[(size_t) ((C.qt - 1) & 8191)] >= gt[c])
                C.qt = C.qt - 1;
            C.qv[(size_t) (C.qt & 8191)] = gt[c];
            C.qi[(size_t) (C.qt & 8191)] = t;
            C.qt = C.qt + 1;
            // An entry exactly look samples old still counts, since its audio leaves the delay
            // line now. The entry just added has time t and ends the loop.
            while (C.qi[(size_t) (C.qh & 8191)] < t - P.look)
                C.qh = C.qh + 1;
            gt[c] = C.qv[(size_t) (C.qh & 8191)];
        }
    }

    // 4. Time constants of the sample.
    const auto aA = k.a[0] + k.d[0] * b.tt;
    const auto aR = k.a[1] + k.d[1] * b.tt;
    const auto aRs = k.a[2] + k.d[2] * b.tt;

    // 5. Ballistics.
    for (int c = 0; c < 2; ++c)
    {
        auto& C = P.ch[c];
        // Gain is negative, so a target below the current value means more reduction and takes the
        // attack.
        C.g = C.g + (C.g > gt[c] ? aA : aR) * (gt[c] - C.g);
        C.gSlow = C.gSlow + (C.gSlow > gt[c] ? aA : aRs) * (gt[c] - C.gSlow);
    }

    // 6. Two-stage mix.
    auto ga = m.twoStage ? 0.45 * c0.gSlow + 0.55 * c0.g : c0.g;
    auto gb = m.twoStage ? 0.45 * c1.gSlow + 0.55 * c1.g : c1.g;

    // 7. Stereo link.
    both = ga < gb ? ga : gb;
    ga = ga + b.link * (both - ga);
    gb = gb + b.link * (both - gb);

    // 8. Gain element.
    auto yl = std::exp (ga / 8.685889638065035) * dl;
    auto yr = std::exp (gb / 8.685889638065035) * dr;

    // 9. Feedback level for the next sample.
    c0.prevOut = std::exp (c0.g / 8.685889638065035) * b.xl;
    c1.prevOut = std::exp (c1.g / 8.685889638065035) * b.xr;

    // 10. Colour.
    if (P.col)
        colour (P, k, yl, yr, both);

    // 11. Output mix.
    l = ml + b.wet * (b.g * yl - ml);
    r = mr + b.wet * (b.g * yr - mr);

    // 12. Listen.
    if (b.lis > 0)
    {
        l = l + b.lis * (s[0] - l);
        r = r + b.lis * (s[1] - r);
    }
}

namespace
{
// Infinities end at the limits of ±64, NaN becomes 0, and tiny values are zeroed so that they do
// not decay into slow denormals.
double clean (float sample)
{
    const auto v = (double) sample;
    if (std::isnan (v))
        return 0;
    if (v > -1e-20 && v < 1e-20)
        return 0;
    return v < -64 ? -64 : (v > 64 ? 64 : v);
}

void flush (double& v)
{
    if (! std::isfinite (v) || (v > -1e-20 && v < 1e-20))
        v = 0;
}

struct Glide
{
    double start, end;
};

// Moves value towards target by the share kg and returns both ends, for the sample loop to
// interpolate between. The snap within 1e-5 ends an approach that would otherwise go on in ever
// smaller steps.
Glide glide (double& value, double target, double kg)
{
    const auto start = value;
    auto end = start + (target - start) * kg;
    if (std::fabs (target - end) < 1e-5)
        end = target;
    value = end;
    return { start, end };
}
} // namespace

void PlainCompressor::render (float* L, float* R, int n, const float* params)
{
    // 1. Settings of the sub-block.
    const auto model = modelOf (params);
    Block b {};
    b.threshold = params[0];
    b.ratio = params[1];
    b.knee = params[4];
    b.range = params[6];
    b.link = (double) params[9] / 100;
    const auto corner = (double) params[8];
    const auto listen = listenFlag;
    const auto bypass = params[15] > 0.5f;
    // Half the reduction a 0 dB level would get, with its sign turned: threshold -20, ratio 4 and
    // a hard knee give 15 dB of reduction and so 7.5 dB of makeup, if the range allows it.
    const auto autoMk = params[13] > 0.5f ? -0.5 * reduction (model, 0, b.threshold, b.ratio, b.knee, b.range) : 0.0;
    const auto makeup = (double) params[5] + autoMk;
    const auto look = lookOf (params, model);
    const auto col = rows[model].colour != 0;

    // 2. First sub-block after prepare.
    if (! ready)
    {
        mix = (double) params[10] / 100;
        gain = std::pow (10.0, ((double) params[11] + makeup) / 20);
        byp = bypass ? 1 : 0;
        paths[cur].id = model;
        paths[cur].look = look;
        paths[cur].col = col;
        currentLatency = look + (col ? 81 : 0);
        ready = true;
    }

    // 3. Path switch.
    if (! (xf < 1) && (model != paths[cur].id || look != paths[cur].look))
    {
        const auto nxt = cur ^ 1;
        auto& to = paths[nxt];
        const auto& from = paths[cur];
        to.id = from.id;
        to.look = from.look;
        to.cp = from.cp;
        to.keyId = from.keyId;
        to.col = from.col;
        to.ch[0] = from.ch[0];
        to.ch[1] = from.ch[1];
        for (int j = 0; j < 3; ++j)
        {
            to.was[j] = from.was[j];
            to.key[j] = from.key[j];
        }
        to.id = model;
        to.look = look;
        to.col = col;
        Control warm;
        // targets and not control, because control would store the new keys in the path and the
        // slide from the old coefficients would be lost.
        targets (warm, model, params, b.ratio);
        prime (to, warm, b.link);
        cur = nxt;
        xf = 0;
        currentLatency = to.look + (to.col ? 81 : 0);
    }

    // 4. Values for the sample loop.
    const auto dxf = 1 / (fs * 0.02);
    auto& A = paths[cur];
    auto& B = paths[cur ^ 1];
    const auto fading = xf < 1;
    if (! (scKey == corner))
    {
        scKey = corner;
        // Keeps the corner below half the sample rate, where the filter design breaks down. What
        // follows is a second-order Butterworth high-pass.
        const auto f = 0.45 * fs < corner ? 0.45 * fs : corner;
        const auto w = f * 6.283185307179586 / fs;
        const auto cs = std::cos (w);
        const auto al = std::sin (w) / 1.4142135623730951;
        const auto a0 = 1 + al;
        sc[0] = (1 + cs) * 0.5 / a0;
        sc[2] = sc[0];
        sc[1] = -(1 + cs) / a0;
        sc[3] = -2 * cs / a0;
        sc[4] = (1 - al) / a0;
    }
    b.scOn = corner > 20.5;
    Control kA, kB;
    control (kA, A, params, b.ratio);
    if (fading)
        control (kB, B, params, b.ratio);
    b.aRms = 1 - std::exp (-1 / (fs * 0.008));
    const auto kg = 1 - std::exp (-n / (fs * 0.02));
    const auto gMix = glide (mix, (double) params[10] / 100, kg);
    const auto gGain = glide (gain, std::pow (10.0, ((double) params[11] + makeup) / 20), kg);
    const auto gByp = glide (byp, bypass ? 1.0 : 0.0, kg);
    const auto gLis = glide (lis, listen ? 1.0 : 0.0, kg);

    // 5. Sample loop.
    auto deepest = 0.0;
    auto broken = false;
    for (int i = 0; i < n; ++i)
    {
        b.xl = clean (L[i]);
        b.xr = R != nullptr ? clean (R[i]) : b.xl;
        delay[0][(size_t) dpos] = (float) b.xl;
        delay[1][(size_t) dpos] = (float) b.xr;
        // Runs from 1/n to exactly 1, so the last sample lands on the end values and the next
        // sub-block continues from there.
        b.tt = (double) (i + 1) / n;
        const auto sByp = gByp.start + (gByp.end - gByp.start) * b.tt;
        const auto sMix = gMix.start + (gMix.end - gMix.start) * b.tt;
        const auto sGain = gGain.start + (gGain.end - gGain.start) * b.tt;
        b.lis = gLis.start + (gLis.end - gLis.start) * b.tt;
        b.wet = sMix * (1 - sByp);
        b.g = sGain + sByp * (1 - sGain);

        double lA, rA, bothA;
        voice (A, kA, b, lA, rA, bothA);
        double l = lA, r = rA;
        if (fading && xf < 1)
        {
            double lB, rB, bothB;
            voice (B, kB, b, lB, rB, bothB);
            xf = xf + dxf < 1 ? xf + dxf : 1;
            // A raised cosine over 20 ms, with A the incoming path: a quarter of the way through,
            // its weight is about 0.15.
            const auto w = 0.5 - 0.5 * std::cos (3.141592653589793 * xf);
            l = lB + w * (lA - lB);
            r = rB + w * (rA - rB);
        }
        if (bothA < deepest)
            deepest = bothA;
        t = t + 1;
        dpos = (dpos + 1) & 8191;
        // Written as a negated range test so that NaN fails it as well.
        if (! (l > -1e9 && l < 1e9 && r > -1e9 && r < 1e9))
        {
            l = r = 0;
            broken = true;
        }
        L[i] = (float) l;
        if (R != nullptr)
            R[i] = (float) r;
        const auto inMax = std::fmax (std::fabs (b.xl), std::fabs (b.xr));
        if (inMax > inPk)
            inPk = inMax;
        const auto outMax = std::fmax (std::fabs (l), std::fabs (r));
        if (outMax > outPk)
            outPk = outMax;
    }

    // 6. After the sample loop.
    if (gr > deepest)
        gr = deepest;
    {
        const auto depth = -deepest / 12 < 1 ? -deepest / 12 : 1.0;
        // The memory builds up over 1.2 s and fades over 3 s; 12 dB of reduction or more counts as
        // full depth.
        const auto tc = depth > mem ? 1.2 : 3.0;
        mem = mem + (depth - mem) * (1 - std::exp (-n / (tc * fs)));
    }
    for (auto& P : paths)
    {
        for (auto& C : P.ch)
        {
            flush (C.g);
            flush (C.gSlow);
            flush (C.ms);
            flush (C.z1);
            flush (C.z2);
            flush (C.prevOut);
            flush (C.dc);
            flush (C.dcx);
        }
    }
    flush (mem);
    // The queues must be emptied together with the clock, since entries with old, large times
    // would never expire against a small t.
    if (t > 4e15)
    {
        t = 0;
        for (auto& P : paths)
            for (auto& C : P.ch)
                C.qh = C.qt = 0;
    }
    // The state goes back to silence after the loop. A glide builds on its last value, so a
    // non-finite one would never recover without a default.
    if (broken)
    {
        for (auto& P : paths)
            for (auto& C : P.ch)
                resetChannel (C);
        mem = 0;
        xf = 1;
        delay[0].assign (8192, 0.0f);
        delay[1].assign (8192, 0.0f);
        if (! std::isfinite (mix))
            mix = 1;
        if (! std::isfinite (gain))
            gain = 1;
        if (! std::isfinite (byp))
            byp = 0;
        if (! std::isfinite (lis))
            lis = 0;
    }
    meterCount = meterCount + n;
    // Checked once per sub-block, so a frame spans 256 to 383 samples, and its span records how
    // many.
    if (meterCount >= 256)
    {
        meterFrames.push_back ({ (float) inPk, (float) outPk, (float) gr, (float) meterCount });
        inPk = outPk = gr = 0;
        meterCount = 0;
    }
}
} // namespace ruva::test
