/*
 * Settles how a parameter's range is treated and builds the float and toggle specs. The makers
 * leave displayStyle at fromUnit, so effectiveDisplayStyle derives the style from the unit text
 * and then drops it to generic where the range or kind cannot carry it. The range and text
 * functions rely on clampToRange for legal results.
 */
#include "ParamSpec.h"

#include <cmath>

namespace ob
{
namespace
{
DisplayStyle styleFromUnit (const juce::String& unit)
{
    const auto u = unit.trim().toLowerCase();

    if (u == "hz" || u == "khz")
        return DisplayStyle::frequency;

    if (u == "ms" || u == "s" || u == "sec")
        return DisplayStyle::time;

    if (u == "db")
        return DisplayStyle::level;

    return DisplayStyle::generic;
}
} // namespace

DisplayStyle ParamSpec::effectiveDisplayStyle() const
{
    // An explicit style goes through the same checks as a derived one: "Hz" over 0 to 20000 ends
    // up generic, over 20 to 20000 it stays frequency.
    auto style = displayStyle == DisplayStyle::fromUnit ? styleFromUnit (unit) : displayStyle;

    // A logarithmic map needs a positive, non-empty range.
    if (style == DisplayStyle::frequency && ! (minValue > 0.0f && minValue < maxValue))
        style = DisplayStyle::generic;

    // The negated comparison also catches a NaN bound.
    if (kind != ParamKind::continuous || ! (maxValue > minValue))
        style = DisplayStyle::generic;

    return style;
}

float ParamSpec::clampToRange (double value) const noexcept
{
    const auto limit = [this] (double v) -> double
    {
        if (v < (double) minValue)
            return minValue;

        if (v > (double) maxValue)
            return maxValue;

        return v;
    };

    // NaN fails both comparisons in limit and would pass through, so it is replaced first: with
    // range 0 to 1 and default 2 it gives 1.
    if (std::isnan (value))
    {
        const auto fallback = limit ((double) defaultValue);
        return std::isnan (fallback) ? minValue : (float) fallback;
    }

    // Limiting in double first keeps the narrowing conversion inside float's range.
    return (float) limit (value);
}

ParamSpec makeFloatParam (const juce::String& id, const juce::String& name, float minValue, float maxValue, float defaultValue, const juce::String& unit)
{
    ParamSpec spec;
    spec.id = id;
    spec.name = name;
    spec.kind = ParamKind::continuous;
    spec.minValue = minValue;
    spec.maxValue = maxValue;
    spec.defaultValue = defaultValue;
    spec.unit = unit;
    return spec;
}

ParamSpec makeBoolParam (const juce::String& id, const juce::String& name, bool onByDefault)
{
    ParamSpec spec;
    spec.id = id;
    spec.name = name;
    spec.kind = ParamKind::toggle;
    spec.minValue = 0.0f;
    spec.maxValue = 1.0f;
    spec.defaultValue = onByDefault ? 1.0f : 0.0f;
    return spec;
}
} // namespace ob
