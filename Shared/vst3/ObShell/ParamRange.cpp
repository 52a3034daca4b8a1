#include "ParamSpec.h"

#include <cmath>

namespace ob
{
namespace
{
enum class Mapping
{
    linear,
    logarithmic,
    squareLaw
};

Mapping mappingOf (const ParamSpec& spec)
{
    const auto style = spec.effectiveDisplayStyle();

    if (style == DisplayStyle::frequency || (style == DisplayStyle::time && spec.minValue > 0.0f))
        return Mapping::logarithmic;

    // A time range that starts at 0 cannot be logarithmic; the square law still gives the short
    // times most of the travel.
    if (style == DisplayStyle::time)
        return Mapping::squareLaw;

    return Mapping::linear;
}

float clampToUnit (float x) noexcept
{
    if (x < 0.0f)
        return 0.0f;

    if (x > 1.0f)
        return 1.0f;

    return x;
}

float proportionOf (const ParamSpec& spec, Mapping mapping, float value) noexcept
{
    const auto lo = spec.minValue;
    const auto hi = spec.maxValue;

    if (! (hi > lo))
        return 0.0f;

    // Not-a-number becomes the default here, so its proportion is the default's.
    const auto c = spec.clampToRange (value);

    switch (mapping)
    {
        case Mapping::logarithmic:
            return clampToUnit ((float) (std::log ((double) c / (double) lo) / std::log ((double) hi / (double) lo)));

        case Mapping::squareLaw:
            return clampToUnit (std::sqrt ((c - lo) / (hi - lo)));

        case Mapping::linear:
            break;
    }

    return (c - lo) / (hi - lo);
}

float valueAt (const ParamSpec& spec, Mapping mapping, float proportion) noexcept
{
    if (std::isnan (proportion))
        return spec.clampToRange (proportion);

    const auto t = clampToUnit (proportion);
    const auto lo = spec.minValue;
    const auto hi = spec.maxValue;

    switch (mapping)
    {
        case Mapping::logarithmic:
            return spec.clampToRange ((double) lo * std::pow ((double) hi / (double) lo, (double) t));

        case Mapping::squareLaw:
            return spec.clampToRange ((hi - lo) * t * t + lo);

        case Mapping::linear:
            break;
    }

    const auto v = (hi - lo) * t + lo;

    // Rounding may land a hair outside a range; only a proper range can be clamped to.
    return hi > lo ? spec.clampToRange (v) : v;
}
} // namespace

std::function<float (float, float, float)> snapToLegalValue (const ParamSpec& spec)
{
    // Every value of the range is legal: no interval, no rounding. JUCE's range arguments are
    // ignored in favour of the parameter's own.
    return [spec] (float, float, float value)
    {
        return spec.clampToRange (value);
    };
}

std::function<float (float, float, float)> convertTo0to1 (const ParamSpec& spec)
{
    return [spec, mapping = mappingOf (spec)] (float, float, float value)
    {
        return proportionOf (spec, mapping, value);
    };
}

std::function<float (float, float, float)> convertFrom0to1 (const ParamSpec& spec)
{
    return [spec, mapping = mappingOf (spec)] (float, float, float proportion)
    {
        return valueAt (spec, mapping, proportion);
    };
}
} // namespace ob
