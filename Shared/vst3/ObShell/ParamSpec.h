#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace ob
{
enum class ParamKind : int
{
    continuous = 0,
    choice = 1,
    toggle = 2
};

enum class DisplayStyle : int
{
    fromUnit = 0,
    generic = 1,
    frequency = 2,
    time = 3,
    level = 4
};

/** One parameter of a product: what the host, the page and the engine vector know of it. */
struct ParamSpec
{
    juce::String id;
    juce::String name;
    ParamKind kind = ParamKind::continuous;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float defaultValue = 0.0f;
    juce::StringArray choices;
    juce::String unit;
    DisplayStyle displayStyle = DisplayStyle::fromUnit;

    /** The style the range functions use; never DisplayStyle::fromUnit. */
    DisplayStyle effectiveDisplayStyle() const;

    /** value limited to minValue .. maxValue; not-a-number gives the default (itself limited),
        so nothing that reaches a parameter can be NaN. */
    float clampToRange (double value) const noexcept;
};

ParamSpec makeFloatParam (const juce::String& id, const juce::String& name, float minValue, float maxValue, float defaultValue, const juce::String& unit);
ParamSpec makeBoolParam (const juce::String& id, const juce::String& name, bool onByDefault);

/** Function objects handed to JUCE's parameters and ranges. Each holds its own copy of the ParamSpec,
    so JUCE may call it from any thread. Every result lies inside the parameter's range, whatever the
    input (non-finite values included). */
std::function<float (const juce::String&)> valueFromText (const ParamSpec& spec);
std::function<juce::String (float, int)> valueToText (const ParamSpec& spec);
std::function<float (float, float, float)> snapToLegalValue (const ParamSpec& spec);
std::function<float (float, float, float)> convertTo0to1 (const ParamSpec& spec);
std::function<float (float, float, float)> convertFrom0to1 (const ParamSpec& spec);
} // namespace ob
