#include "GainComputer.h"
#include "RuvaEngine.h"

#include <algorithm>
#include <cmath>

namespace ruva
{
void Engine::colour (Path& P, const ControlRecord& k, double& yl, double& yr, double both) noexcept
{
    auto& c = P.colour;
    const ob::DoublePair y { yl, yr };

    // The sound itself only passes a plain delay; what the curve adds is made at four times
    // the rate, band-limited, and arrives in step with it.
    const auto q = (size_t) ((P.cp - COLOUR_LATENCY) & (colourRingLength - 1));
    const auto w = c.cy[q];
    c.cy[(size_t) P.cp] = y;
    P.cp = (P.cp + 1) & (colourRingLength - 1);

    auto out = w;
    if (k.m->colour == ColourKind::odd)
    {
        const auto rt = k.rt;
        const auto curve = [&c, rt] (ob::DoublePair v) noexcept
        { return c.odd.flat (rt * v); };
        out = w + c.os.step (y, curve) / rt;
    }
    else
    {
        // The second harmonic grows with the compression: 0.4 of the amount at rest, all of it
        // from 10 dB of reduction on.
        const auto a = k.amount * (0.4 + 0.6 * std::min (1.0, -both / 10.0));
        const auto curve = [&c] (ob::DoublePair v) noexcept
        { return c.even.flat (v); };
        const auto e = a * c.os.step (y, curve);
        c.dc = evenDcKeep * (c.dc + e - c.dcx);
        c.dcx = e;
        out = w + c.dc;
    }
    yl = out.first();
    yr = out.second();
}

void Engine::prime (Path& P, const ControlRecord& k, double link) noexcept
{
    P.colour.reset();
    if (! P.col)
        return;

    // Warm the colour over the 256 samples before the path's first tap, at the gain it has now,
    // so that a model switch does not start the colour from silence.
    const auto& c0 = P.ch[0];
    const auto& c1 = P.ch[1];
    const auto ga = pathGain (*k.m, c0.g, c0.gSlow);
    const auto gb = pathGain (*k.m, c1.g, c1.gSlow);
    const auto both = ga < gb ? ga : gb;
    const auto ea = std::exp ((ga + link * (both - ga)) / ampDb);
    const auto eb = std::exp ((gb + link * (both - gb)) / ampDb);

    for (int n = 0; n < 256; ++n)
    {
        const auto idx = (size_t) ((dpos - P.look - 256 + n) & dlenMask);
        auto yl = (double) delay[0][idx] * ea;
        auto yr = (double) delay[1][idx] * eb;
        colour (P, k, yl, yr, both);
    }
}
} // namespace ruva
