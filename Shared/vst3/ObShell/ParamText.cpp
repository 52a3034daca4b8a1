#include "ParamSpec.h"

#include <cmath>

namespace ob
{
namespace
{
double roundHalfToEven (double x) noexcept
{
    if (std::abs (x - std::trunc (x)) == 0.5)
        return 2.0 * std::round (x * 0.5);

    return std::round (x);
}

/** The number the text begins with, scaled by what the user typed after it ("0.5 s" on a
    millisecond parameter is 500, "2k" is 2000 whatever the unit). */
double readTypedValue (const juce::String& text, const juce::String& unit)
{
    const auto t = text.trim().toLowerCase();
    const auto number = t.getDoubleValue();

    // An exponent is not in this set, so "1e3" keeps the suffix "e3", which scales nothing.
    const auto suffix = t.trimCharactersAtStart ("+-0123456789., ").trim();

    if (suffix.startsWith ("k"))
        return number * 1000.0;

    if (unit == "ms" && (suffix == "s" || suffix.startsWith ("sec")))
        return number * 1000.0;

    if (unit == "s" && suffix.startsWith ("ms"))
        return number / 1000.0;

    return number;
}
} // namespace

std::function<float (const juce::String&)> valueFromText (const ParamSpec& spec)
{
    return [spec, unit = spec.unit.trim().toLowerCase()] (const juce::String& text)
    {
        // The reader also takes "inf" and "nan"; clampToRange turns them into the maximum and
        // the default.
        return spec.clampToRange (readTypedValue (text, unit));
    };
}

std::function<juce::String (float, int)> valueToText (const ParamSpec& spec)
{
    juce::ignoreUnused (spec);

    // The unit is the host's label, shown beside the number, so it is not appended here.
    return [] (float value, int /*maximumStringLength*/)
    {
        const auto v = (double) value;
        const auto magnitude = std::abs (v);

        if (magnitude >= 100.0)
        {
            const auto rounded = roundHalfToEven (v);

            if (std::abs (rounded) < 9.0e18)
                return juce::String ((juce::int64) rounded);

            return juce::String (rounded);
        }

        if (magnitude >= 10.0)
            return juce::String (v, 1);

        return juce::String (v, 2);
    };
}
} // namespace ob
