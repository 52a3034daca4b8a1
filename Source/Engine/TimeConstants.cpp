#include "RuvaEngine.h"

#include <cmath>

namespace ruva
{
double Engine::coef (double ms) const noexcept
{
    const auto M = 0.001 > ms ? 0.001 : ms;
    return 1.0 - std::exp (-1.0 / (M * 0.001 * fs.load (std::memory_order_relaxed)));
}

void Engine::targets (ControlRecord& out, int model, const float* params, double ratio) const noexcept
{
    const auto& row = modelTable[(size_t) model];
    out.id = model;
    out.m = &row;
    out.d = { 0.0, 0.0, 0.0 };

    const auto attackMs = (double) params[param::att] * row.attack;
    auto aA = coef (row.minAttack > attackMs ? row.minAttack : attackMs);
    // A feedback loop faster than this would chatter.
    if (row.feedback && aA > 1.6 / ratio)
        aA = 1.6 / ratio;

    // Auto release: the longer and harder the compression has been, the slower the release.
    const auto s = params[param::autoRel] > 0.5f ? 0.3 + 1.7 * mem : 1.0;
    const auto relMs = ((double) params[param::rel] * row.release) * s;
    const auto aR = coef (row.twoStage ? 0.35 * relMs : relMs);
    const auto aRslow = coef ((4.0 + 8.0 * mem) * relMs);

    out.a = { aA, aR, aRslow };
    out.amount = row.amount;
    out.rt = row.amount > 0.0 ? std::sqrt (row.amount) : 1.0;
}

void Engine::control (ControlRecord& out, Path& P, const float* params, double ratio) const noexcept
{
    targets (out, P.id, params, ratio);

    // Exact comparisons: a value that is not a number counts as moved.
    const auto moved = P.keyId != P.id
                       || ! (P.key[0] == params[param::att])
                       || ! (P.key[1] == params[param::rel])
                       || ! (P.key[2] == params[param::autoRel]);

    for (size_t j = 0; j < 3; ++j)
    {
        if (moved)
        {
            const auto target = out.a[j];
            // Slide across this sub-block from where the last one ended, when there was one.
            if (P.was[j] >= 0.0)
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
    P.key = { params[param::att], params[param::rel], params[param::autoRel] };
}

void Engine::updateMemory (double deepest, int n) noexcept
{
    const auto d = -deepest / 12.0;
    const auto depth = d < 1.0 ? d : 1.0;
    const auto tc = depth > mem ? 1.2 : 3.0;
    mem = mem + (depth - mem) * (1.0 - std::exp (-n / (tc * fs.load (std::memory_order_relaxed))));
}
} // namespace ruva
