#include "GainComputer.h"
#include "RuvaEngine.h"

#include <algorithm>
#include <cmath>

namespace ruva
{
void Engine::colour (Path& P, const ControlRecord& k, double& yl, double& yr, double both) noexcept
{
    auto& c0 = P.ch[0];
    auto& c1 = P.ch[1];

    // The sound itself only passes a plain delay; what the curve adds is made at four times
    // the rate, band-limited, and arrives in step with it.
    const auto q = (size_t) ((P.cp - COLOUR_LATENCY) & (colourRingLength - 1));
    const auto wl = c0.cy[q];
    const auto wr = c1.cy[q];
    c0.cy[(size_t) P.cp] = yl;
    c1.cy[(size_t) P.cp] = yr;
    P.cp = (P.cp + 1) & (colourRingLength - 1);

    if (k.m->colour == ColourKind::odd)
    {
        const auto rt = k.rt;
        const auto curveL = [&c0, rt] (double v) noexcept
        { return c0.odd.flat (rt * v); };
        const auto curveR = [&c1, rt] (double v) noexcept
        { return c1.odd.flat (rt * v); };
        yl = wl + c0.os.step (yl, curveL) / rt;
        yr = wr + c1.os.step (yr, curveR) / rt;
        return;
    }

    // The second harmonic grows with the compression: 0.4 of the amount at rest, all of it
    // from 10 dB of reduction on.
    const auto a = k.amount * (0.4 + 0.6 * std::min (1.0, -both / 10.0));
    const auto curveL = [&c0] (double v) noexcept
    { return c0.even.flat (v); };
    const auto curveR = [&c1] (double v) noexcept
    { return c1.even.flat (v); };
    const auto el = a * c0.os.step (yl, curveL);
    const auto er = a * c1.os.step (yr, curveR);
    c0.dc = evenDcKeep * (c0.dc + el - c0.dcx);
    c0.dcx = el;
    c1.dc = evenDcKeep * (c1.dc + er - c1.dcx);
    c1.dcx = er;
    yl = wl + c0.dc;
    yr = wr + c1.dc;
}

void Engine::prime (Path& P, const ControlRecord& k, double link) noexcept
{
    for (auto& c : P.ch)
    {
        c.os.reset();
        c.odd.reset();
        c.even.reset();
        c.cy.fill (0.0);
        c.dc = c.dcx = 0.0;
    }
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
