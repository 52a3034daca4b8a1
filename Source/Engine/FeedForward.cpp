#include "BlockKernels.h"
#include "GainComputer.h"
#include "RuvaEngine.h"
#include "Voice.h"

#include <algorithm>
#include <cmath>

namespace ruva
{
// A steady feed-forward path without colour (Clean, Opto) in passes over the whole sub-block:
// its detector levels do not depend on its output, so the logarithms and the gain computer run
// on every sample at once before the serial loop, and the exponentials and the output mix after
// it. Only the mean square, the lookahead queue and the ballistics run sample by sample.
template <int Model>
bool Engine::renderFeedForward (float* L, float* R, int n, const SubBlock& sb, double& deepest) noexcept
{
    constexpr auto& m = modelTable[Model];
    static_assert (! m.feedback && ! m.rms && ! m.progressive && ! m.hasColour());
    auto& A = paths[(size_t) cur];
    auto& s = passes;

    // Clean the input into the delay lines, in two stretches where the ring wraps.
    const auto first = std::min (n, DLEN - dpos);
    auto peakIn = inPk;
    for (size_t c = 0; c < 2; ++c)
    {
        const float* in = c == 1 && R != nullptr ? R : L;
        auto* line = delay[c].data();
        peakIn = std::max (peakIn, kernels::cleanInput (in, s.x[c].data(), line + dpos, first));
        if (first < n)
            peakIn = std::max (peakIn, kernels::cleanInput (in + first, s.x[c].data() + first, line, n - first));
    }

    // The detector's signal, through the side-chain high-pass when it is on.
    std::array<const double*, 2> side { s.x[0].data(), s.x[1].data() };
    if (sb.scOn)
    {
        for (size_t c = 0; c < 2; ++c)
        {
            auto& ch = A.ch[c];
            for (int i = 0; i < n; ++i)
            {
                const auto d = s.x[c][(size_t) i];
                const auto y = sb.sc[0] * d + ch.z1;
                ch.z1 = sb.sc[1] * d - sb.sc[3] * y + ch.z2;
                ch.z2 = sb.sc[2] * d - sb.sc[4] * y;
                s.side[c][(size_t) i] = y;
            }
            side[c] = s.side[c].data();
        }
    }

    const auto det = detectorFor<Model> (sb);
    const kernels::KneeCurve curve { sb.threshold, det.knee, sb.slope, sb.range, det.quietLevel };
    for (size_t c = 0; c < 2; ++c)
        kernels::peakGainTargets (side[c], s.target[c].data(), n, curve);

    // The serial part: mean square, lookahead, ballistics, two-stage mix and link.
    if (A.look > 0)
    {
        for (size_t c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                s.target[c][(size_t) i] = A.ch[c].slideMinimum (s.target[c][(size_t) i], t + i, A.look);
    }
    const auto& kl = coefficientLanes[0];
    auto& ch = A.ch;
    kernels::BallisticsState state { { ch[0].g, ch[1].g }, { ch[0].gSlow, ch[1].gSlow }, { ch[0].ms, ch[1].ms } };
    const auto slow = m.twoStage ? std::array<double*, 2> { s.slow[0].data(), s.slow[1].data() } : std::array<double*, 2> {};
    const std::array<double*, 2> gainDb { s.gainDb[0].data(), s.gainDb[1].data() };
    kernels::ballistics ({ side, { s.target[0].data(), s.target[1].data() }, kl.attack.data(), kl.release.data(), kl.slowRelease.data(), sb.aRms, gainDb, slow }, state, n);
    deepest = std::min (deepest, kernels::linkGains ({ { gainDb[0], gainDb[1] }, { slow[0], slow[1] }, sb.link, gainDb }, n));
    for (size_t c = 0; c < 2; ++c)
    {
        ch[c].g = state.g[c];
        ch[c].gSlow = state.gSlow[c];
        ch[c].ms = state.ms[c];
        // Read only by a feedback detector, so only the value that ends the sub-block matters
        // here (a later switch to such a model starts from it).
        ch[c].prevOut = std::exp (ch[c].g / ampDb) * s.x[c][(size_t) (n - 1)];
    }

    // The taps: the input delayed by the lookahead, copied out where the ring wraps.
    const auto tapStart = (dpos - A.look) & dlenMask;
    std::array<const float*, 2> taps {};
    for (size_t c = 0; c < 2; ++c)
    {
        if (tapStart + n <= DLEN)
        {
            taps[c] = delay[c].data() + tapStart;
        }
        else
        {
            for (int i = 0; i < n; ++i)
                s.tap[c][(size_t) i] = delay[c][(size_t) ((tapStart + i) & dlenMask)];
            taps[c] = s.tap[c].data();
        }
    }

    const kernels::OutputPass pass { s.gainDb[0].data(), s.gainDb[1].data(), taps[0], taps[1], sampleLanes.wet.data(), sampleLanes.gain.data(), sampleLanes.lis.data(), side[0], side[1], L, R };
    const auto out = kernels::mixOutput (pass, n);

    inPk = peakIn;
    outPk = std::max (outPk, out.peak);
    dpos = (dpos + n) & dlenMask;
    t += n;
    return out.broken;
}

template bool Engine::renderFeedForward<0> (float*, float*, int, const SubBlock&, double&) noexcept;
template bool Engine::renderFeedForward<3> (float*, float*, int, const SubBlock&, double&) noexcept;
} // namespace ruva
