#pragma once

#include "ProductDescriptor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace ob
{
/** What a host parameter notes when it stored its default in place of a host's value that was
    not a number: the host still believes in the value it sent until it is told the one the
    parameter holds. A base built before the parameter's JUCE base, whose range may refer to it. */
class ReplacedValueFlag
{
public:
    /** True when such a value has been replaced since the last call. Any thread. */
    bool takeReplacedValue() noexcept { return replaced.exchange (false); }

protected:
    std::atomic<bool> replaced { false };
};

/** The float host parameter of a continuous ParamSpec. A host proportion that is not a number
    is stored as the default (JUCE's plain linear range would keep the NaN, which the host would
    then read, show as "nan" and save with the project), and noted. */
class FloatHostParameter final : public ReplacedValueFlag,
                                 public juce::AudioParameterFloat
{
public:
    FloatHostParameter (const ParamSpec& spec, const juce::ParameterID& id);
};

/** The on/off host parameter of a toggle ParamSpec. JUCE's toggle stores a host's proportion as
    it comes, NaN included; this one stores its default in place of a NaN, and notes it, as the
    float parameter does. */
class ToggleHostParameter final : public ReplacedValueFlag,
                                  public juce::AudioParameterBool
{
public:
    ToggleHostParameter (const ParamSpec& spec, const juce::ParameterID& id);

private:
    void valueChanged (bool newValue) override;
};

/** One host parameter per ParamSpec of the descriptor, in their order: a float parameter with its
    range mapping, label and text functions, a choice or a toggle. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const ProductDescriptor& descriptor);

/** text re-read as UTF-8 when it is UTF-8 stored one byte per character; otherwise text itself. */
juce::String repairUtf8 (const juce::String& text);
} // namespace ob
