/*
 * Builds the map by which the edition's host values reach the compressor: the table's defaults
 * fill the whole vector, then the host positions are linked to it. Entries without a link keep
 * their default.
 */
#include "RuvaVesk.h"

#include "Plugin.h"

namespace ruva
{
ob::ParamMap makeVeskParamMap()
{
    ob::ParamMap map;

    for (const auto& spec : makeRuvaParams())
        map.defaults.push_back (spec.defaultValue);

    const auto fix = [&map] (std::size_t index, float value)
    {
        if (index < map.defaults.size())
            map.defaults[index] = value;
    };

    // These are written after the table's defaults, so they hold even if a default in the table
    // changes.
    fix (param::model, 0.0f); // Clean
    fix (param::autoGain, 1.0f);
    fix (param::autoRel, 0.0f);

    // Edition position (the descriptor's order) to engine position.
    for (size_t from = 0; from < hostParamIndices.size(); ++from)
        map.add ((int) from, hostParamIndices[from]);

    return map;
}
} // namespace ruva
