#include "ParameterLayout.h"

#include <cmath>
#include <string>

namespace ob
{
namespace
{
int defaultChoiceIndex (float defaultValue)
{
    // Truncation toward zero; a default outside int's range has no meaning as an index.
    return std::isfinite (defaultValue) && std::abs (defaultValue) < 1.0e9f ? (int) defaultValue : 0;
}

std::unique_ptr<juce::RangedAudioParameter> makeChoiceParameter (const ParamSpec& spec, const juce::ParameterID& id)
{
    juce::StringArray names;

    for (const auto& choice : spec.choices)
        names.add (repairUtf8 (choice));

    return std::make_unique<juce::AudioParameterChoice> (id, repairUtf8 (spec.name), names, defaultChoiceIndex (spec.defaultValue));
}

using RemapFunction = std::function<float (float, float, float)>;

/** inner, with an argument that is not a number answered by fallback and noted. */
RemapFunction replacingNaN (RemapFunction inner, float fallback, std::atomic<bool>& noted)
{
    return [inner = std::move (inner), fallback, &noted] (float start, float end, float x)
    {
        if (std::isnan (x))
        {
            noted.store (true);
            return fallback;
        }

        return inner (start, end, x);
    };
}

/** The range of a continuous ParamSpec: its own mapping for frequencies and times, JUCE's
    linear one otherwise. A NaN proportion reaches the proportion-to-value function of a range
    that has one and the snapping of a linear range (JUCE clamps an infinite one to an end
    first): both take it as the default. */
juce::NormalisableRange<float> hostRange (const ParamSpec& spec, std::atomic<bool>& noted)
{
    const auto fallback = spec.clampToRange (spec.defaultValue);
    const auto style = spec.effectiveDisplayStyle();

    if (style == DisplayStyle::frequency || style == DisplayStyle::time)
        return { spec.minValue,
                 spec.maxValue,
                 replacingNaN (convertFrom0to1 (spec), fallback, noted),
                 convertTo0to1 (spec),
                 replacingNaN (snapToLegalValue (spec), fallback, noted) };

    // No remapping functions: JUCE's linear mapping, and its snapping for a range without an
    // interval.
    const auto snap = [] (float start, float end, float v)
    { return v <= start || end <= start ? start : (v >= end ? end : v); };

    return { spec.minValue, spec.maxValue, {}, {}, replacingNaN (snap, fallback, noted) };
}

juce::AudioParameterFloatAttributes floatAttributes (const ParamSpec& spec)
{
    return juce::AudioParameterFloatAttributes()
        .withLabel (repairUtf8 (spec.unit))
        .withStringFromValueFunction (valueToText (spec))
        .withValueFromStringFunction (valueFromText (spec));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const ProductDescriptor& descriptor)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : descriptor.paramSpecs)
    {
        const juce::ParameterID id { spec.id, 1 };

        switch (spec.kind)
        {
            case ParamKind::choice:
                layout.add (makeChoiceParameter (spec, id));
                break;
            case ParamKind::toggle:
                layout.add (std::make_unique<ToggleHostParameter> (spec, id));
                break;
            case ParamKind::continuous:
            default:
                layout.add (std::make_unique<FloatHostParameter> (spec, id));
                break;
        }
    }

    return layout;
}

FloatHostParameter::FloatHostParameter (const ParamSpec& spec, const juce::ParameterID& id)
    : juce::AudioParameterFloat (id,
                                 repairUtf8 (spec.name),
                                 hostRange (spec, replaced),
                                 spec.defaultValue,
                                 floatAttributes (spec))
{
}

ToggleHostParameter::ToggleHostParameter (const ParamSpec& spec, const juce::ParameterID& id)
    : juce::AudioParameterBool (id, repairUtf8 (spec.name), spec.defaultValue > 0.5f)
{
}

void ToggleHostParameter::valueChanged (bool)
{
    // JUCE's toggle has just stored the proportion it was given. Its own setter, reached through
    // the parameter interface, stores the default in place of a NaN before any listener reads
    // the value; the second call finds a number and stops. Nothing here locks or allocates, so
    // a host may do this on the audio thread.
    auto& parameter = static_cast<juce::AudioProcessorParameter&> (*this);

    if (std::isnan (parameter.getValue()))
    {
        replaced.store (true);
        parameter.setValue (parameter.getDefaultValue());
    }
}

juce::String repairUtf8 (const juce::String& text)
{
    std::string bytes;
    bool anyHigh = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c >= 256)
            return text;

        anyHigh = anyHigh || c >= 128;
        bytes.push_back ((char) (unsigned char) c);
    }

    if (! anyHigh)
        return text;

    if (juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size()))
        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());

    return text;
}
} // namespace ob
