#pragma once

// One sample of one path, both channels, and the detector settings of a sub-block. Included by
// the sub-block render and the feed-forward passes alone. Each model gets its own copy, so that
// the model's traits are constants the compiler folds away, and the copy is inlined into the
// sample loop, which it dominates.

#include "GainComputer.h"
#include "RuvaEngine.h"

#include <cmath>

namespace ruva
{
template <int Model>
Engine::Detector Engine::detectorFor (const SubBlock& sb) const noexcept
{
    constexpr auto& m = modelTable[Model];
    const auto knee = effectiveKnee (m, sb.knee);
    // The knee starts half its width below the threshold (a hard knee at the threshold). The
    // margin keeps the shortcut clear of the rounding of the logarithm near that edge.
    const auto edgeDb = sb.threshold - (knee > 0.0 ? 0.5 * knee : 0.0);
    const auto marginDb = 1e-6 + 1e-12 * (std::abs (sb.threshold) + std::abs (knee));
    constexpr auto scale = m.rms ? powerDb : ampDb;
    return { knee, std::exp ((edgeDb - marginDb) / scale) };
}

template <int Model>
forcedinline double Engine::gainTarget (Running& c, double x, const SubBlock& sb, const Detector& det, double& s) const noexcept
{
    constexpr auto& m = modelTable[Model];
    auto d = m.feedback ? c.prevOut : x;
    if (sb.scOn)
    {
        const auto y = sb.sc[0] * d + c.z1;
        c.z1 = sb.sc[1] * d - sb.sc[3] * y + c.z2;
        c.z2 = sb.sc[2] * d - sb.sc[4] * y;
        d = y;
    }
    s = d;
    // Kept in every model, so that a path that takes another model starts where its detector would be.
    c.ms = c.ms + sb.aRms * (d * d - c.ms);

    const auto detected = m.rms ? c.ms + 1e-12 : std::abs (d) + 1e-6;
    auto ov = 0.0;
    if (! (detected < det.quietLevel))
    {
        const auto level = m.rms ? powerDb * std::log (detected) : ampDb * std::log (detected);
        ov = over (level - sb.threshold, det.knee);
    }

    if constexpr (m.feedback)
        return reductionForOutputOvershoot (ov, sb.ratio, sb.range);
    else if constexpr (m.progressive)
        return reductionForOvershoot (m, ov, sb.ratio, sb.range);
    else
    {
        // The fixed-ratio form with its slope worked out once per sub-block.
        const auto g = sb.slope * (-ov);
        return -sb.range > g ? -sb.range : g;
    }
}

template <int Model>
forcedinline Engine::PathOut Engine::voice (Path& P, Running& c0, Running& c1, const ControlRecord& k, const CoefficientLanes& kl, const SubBlock& sb, const Detector& det, const SampleIn& in, const Cursor& at) noexcept
{
    constexpr auto& m = modelTable[Model];

    // The input the gain applies to, and the untouched input lined up with the (coloured) output.
    const auto rp = (at.pos - P.look) & dlenMask;
    const auto dl = (double) at.delayL[rp];
    const auto dr = (double) at.delayR[rp];
    constexpr auto colourDelay = m.hasColour() ? COLOUR_LATENCY : 0;
    const auto mp = (at.pos - P.look - colourDelay) & dlenMask;
    const auto ml = (double) at.delayL[mp];
    const auto mr = (double) at.delayR[mp];

    double s0 = 0.0, s1 = 0.0;
    auto gt0 = gainTarget<Model> (c0, in.xl, sb, det, s0);
    auto gt1 = gainTarget<Model> (c1, in.xr, sb, det, s1);

    if (P.look > 0)
    {
        gt0 = P.ch[0].slideMinimum (gt0, at.time, P.look);
        gt1 = P.ch[1].slideMinimum (gt1, at.time, P.look);
    }

    const auto aA = kl.attack[(size_t) in.i];
    const auto aR = kl.release[(size_t) in.i];
    const auto aRs = kl.slowRelease[(size_t) in.i];

    const auto ballistics = [aA, aR, aRs] (Running& c, double gt) noexcept
    {
        c.g = c.g + (c.g > gt ? aA : aR) * (gt - c.g);
        c.gSlow = c.gSlow + (c.gSlow > gt ? aA : aRs) * (gt - c.gSlow);
    };
    ballistics (c0, gt0);
    ballistics (c1, gt1);

    auto ga = pathGain (m, c0.g, c0.gSlow);
    auto gb = pathGain (m, c1.g, c1.gSlow);
    const auto both = ga < gb ? ga : gb;
    ga = ga + sb.link * (both - ga);
    gb = gb + sb.link * (both - gb);

    // exp (0) is 1 and linked channels often share one gain: skip what cannot change the result.
    const auto ea = ga == 0.0 ? 1.0 : std::exp (ga / ampDb);
    const auto eb = gb == ga ? ea : std::exp (gb / ampDb);
    auto yl = ea * dl;
    auto yr = eb * dr;

    // Only a feedback detector reads this on the next sample; for the others only the value
    // that ends the sub-block matters (a later model switch starts from it).
    if (m.feedback || in.last)
    {
        c0.prevOut = std::exp (c0.g / ampDb) * in.xl;
        c1.prevOut = std::exp (c1.g / ampDb) * in.xr;
    }

    if constexpr (m.hasColour())
        colour (P, k, yl, yr, both);

    const auto wet = sampleLanes.wet[(size_t) in.i];
    const auto gain = sampleLanes.gain[(size_t) in.i];
    auto l = ml + wet * (gain * yl - ml);
    auto r = mr + wet * (gain * yr - mr);
    if (const auto listen = sampleLanes.lis[(size_t) in.i]; listen > 0.0)
    {
        l = l + listen * (s0 - l);
        r = r + listen * (s1 - r);
    }
    return { l, r, both };
}
} // namespace ruva
