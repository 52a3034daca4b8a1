#pragma once

#include "ModelTraits.h"

#include <cmath>

namespace ruva
{
/** Natural log to dB for amplitudes; exp (x / ampDb) turns x dB into a factor. */
inline constexpr double ampDb = 8.685889638065035;
/** Natural log to dB for a mean square. */
inline constexpr double powerDb = 4.3429448190325175;

/** The overshoot d (dB above the threshold), its corner rounded over a knee K dB wide. */
inline double over (double d, double K) noexcept
{
    if (! (K > 0.0))
        return d > 0.0 ? d : 0.0;
    if (2.0 * d <= -K)
        return 0.0;
    if (2.0 * d >= K)
        return d;
    const auto e = d + 0.5 * K;
    return e * e / (2.0 * K);
}

/** The knee a model actually uses: never narrower than the model allows. */
inline double effectiveKnee (const ModelTraits& m, double knee) noexcept
{
    return m.minKnee > knee ? m.minKnee : knee;
}

/** The gain change for an overshoot that has already been through the knee. */
inline double reductionForOvershoot (const ModelTraits& m, double ov, double ratio, double range) noexcept
{
    const auto r = m.progressive ? 1.0 + (1.0 - std::exp (-ov / 10.0)) * (ratio - 1.0) : ratio;
    const auto g = (1.0 - 1.0 / r) * (-ov);
    return -range > g ? -range : g;
}

/** Gain change in dB (0 or below, never below -range) that the gain computer asks for at a level. */
inline double reduction (int model, double level, double threshold, double ratio, double knee, double range) noexcept
{
    const auto& m = modelTable[(size_t) model];
    return reductionForOvershoot (m, over (level - threshold, effectiveKnee (m, knee)), ratio, range);
}

/** The feedback form for an overshoot that has already been through the knee: the inverse
    relation keeps the ratio control's meaning when the level is read after the gain. */
inline double reductionForOutputOvershoot (double ov, double ratio, double range) noexcept
{
    const auto g = -ov * (ratio - 1.0);
    return -range > g ? -range : g;
}

/** The same for a feedback model, whose level is read after the gain element. */
inline double reductionFromOutput (int model, double levelOut, double threshold, double ratio, double knee, double range) noexcept
{
    const auto& m = modelTable[(size_t) model];
    return reductionForOutputOvershoot (over (levelOut - threshold, effectiveKnee (m, knee)), ratio, range);
}

/** The gain a channel of a path applies before the stereo link: for a two-stage model 0.55 of
    the fast state and 0.45 of the slow one, otherwise the fast state. */
inline double pathGain (const ModelTraits& m, double g, double gSlow) noexcept
{
    return m.twoStage ? 0.45 * gSlow + 0.55 * g : g;
}

/** Half of what a full-scale signal loses: the make-up that auto gain adds. */
inline double autoMakeup (int model, double threshold, double ratio, double knee, double range) noexcept
{
    return -0.5 * reduction (model, 0.0, threshold, ratio, knee, range);
}
} // namespace ruva
