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

std::unique_ptr<juce::RangedAudioParameter> makeToggleParameter (const ParamSpec& spec, const juce::ParameterID& id)
{
    return std::make_unique<juce::AudioParameterBool> (id, repairUtf8 (spec.name), spec.defaultValue > 0.5f);
}

std::unique_ptr<juce::RangedAudioParameter> makeFloatParameter (const ParamSpec& spec, const juce::ParameterID& id)
{
    juce::NormalisableRange<float> range (spec.minValue,
                                          spec.maxValue,
                                          convertFrom0to1 (spec),
                                          convertTo0to1 (spec),
                                          snapToLegalValue (spec));

    const auto style = spec.effectiveDisplayStyle();

    if (style != DisplayStyle::frequency && style != DisplayStyle::time)
        range = juce::NormalisableRange<float> (spec.minValue, spec.maxValue);

    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withLabel (repairUtf8 (spec.unit))
                                .withStringFromValueFunction (valueToText (spec))
                                .withValueFromStringFunction (valueFromText (spec));

    return std::make_unique<juce::AudioParameterFloat> (id, repairUtf8 (spec.name), range, spec.defaultValue, attributes);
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
                layout.add (makeToggleParameter (spec, id));
                break;
            case ParamKind::continuous:
            default:
                layout.add (makeFloatParameter (spec, id));
                break;
        }
    }

    return layout;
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
