#pragma once

#include "ProductDescriptor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace ob
{
namespace detail
{
/** Built before the parameter's JUCE base, whose range refers to it. */
struct ReplacedValueFlag
{
    std::atomic<bool> replaced { false };
};
} // namespace detail

/** The float host parameter of a continuous ParamSpec. A host proportion that is not a number
    is stored as the default (JUCE's plain linear range would keep the NaN, which the host would
    then read, show as "nan" and save with the project), and the parameter notes it: the host
    still believes in the value it sent until it is told the one the parameter holds. */
class FloatHostParameter final : private detail::ReplacedValueFlag,
                                 public juce::AudioParameterFloat
{
public:
    FloatHostParameter (const ParamSpec& spec, const juce::ParameterID& id);

    /** True when a value that was not a number has been replaced since the last call. Any
        thread. */
    bool takeReplacedValue() noexcept { return replaced.exchange (false); }
};

/** One host parameter per ParamSpec of the descriptor, in their order: a float parameter with its
    range mapping, label and text functions, a choice or a toggle. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const ProductDescriptor& descriptor);

/** text re-read as UTF-8 when it is UTF-8 stored one byte per character; otherwise text itself. */
juce::String repairUtf8 (const juce::String& text);
} // namespace ob
