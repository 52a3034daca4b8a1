#include "RuvaVesk.h"

#include "Plugin.h"

namespace ruva
{
namespace
{
// Engine positions this edition holds whatever the table's defaults say.
constexpr int modelIndex = 12;
constexpr int autoGainIndex = 13;
constexpr int autoReleaseIndex = 14;
} // namespace

ob::ParamMap makeVeskParamMap()
{
    ob::ParamMap map;

    for (const auto& spec : makeRuvaParams())
        map.defaults.push_back (spec.defaultValue);

    const auto fix = [&map] (int index, float value)
    {
        if ((size_t) index < map.defaults.size())
            map.defaults[(size_t) index] = value;
    };

    fix (modelIndex, 0.0f); // Clean
    fix (autoGainIndex, 1.0f);
    fix (autoReleaseIndex, 0.0f);

    // Edition position (the descriptor's order) to engine position.
    for (size_t from = 0; from < hostParamIndices.size(); ++from)
        map.add ((int) from, hostParamIndices[from]);

    return map;
}
} // namespace ruva
