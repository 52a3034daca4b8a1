#pragma once

#include "ProductDescriptor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace ob
{
/** One host parameter per ParamSpec of the descriptor, in their order: a float parameter with its
    range mapping, label and text functions, a choice or a toggle. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const ProductDescriptor& descriptor);

/** text re-read as UTF-8 when it is UTF-8 stored one byte per character; otherwise text itself. */
juce::String repairUtf8 (const juce::String& text);
} // namespace ob
