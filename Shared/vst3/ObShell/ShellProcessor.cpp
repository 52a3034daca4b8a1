/*
 * Builds the processor from its product's descriptor and answers the host's questions about MIDI,
 * bypass, programs and the editor. Construction is a chain: buses and descriptor first, then the
 * parameters made from that descriptor, then the pointers to their raw values, and the engine last
 * before the timer starts. The pointer and snapshot vectors follow the order of paramSpecs, so an
 * index from indexOfParameter fits them both.
 */
#include "ShellProcessor.h"

#include "ParameterLayout.h"
#include "ShellEditor.h"

namespace ob
{
namespace
{
const juce::Identifier stateType { "OBPLUGIN" };
constexpr int tickIntervalMs = 50;
} // namespace

ShellProcessor::ShellProcessor (const DescriptorFactory& makeDescriptor)
    : juce::AudioProcessor (buildBusesProperties (makeDescriptor())),
      descriptor (makeDescriptor()),
      valueTreeState (*this, nullptr, stateType, createParameterLayout (descriptor))
{
    parameterValues.reserve (descriptor.paramSpecs.size());

    // The pointers belong to valueTreeState and stay good for its life, so later reads need no
    // lookup by id.
    for (const auto& spec : descriptor.paramSpecs)
        parameterValues.push_back (valueTreeState.getRawParameterValue (spec.id));

    parameterSnapshot.assign (descriptor.paramSpecs.size(), 0.0f);

    // An unknown id, or a parameter that is not a bool, leaves this null, and getBypassParameter
    // then tells the host there is none.
    bypassParameter = dynamic_cast<juce::AudioParameterBool*> (valueTreeState.getParameter (descriptor.bypassId));
    bypassIndex = indexOfParameter (descriptor.bypassId);

    // Throws std::bad_function_call for a descriptor without a factory: no half-built processor.
    engine = descriptor.engineFactory();

    // Comes last, so that a tick finds the engine and the value pointers in place.
    startTimer (tickIntervalMs);
}

ShellProcessor::~ShellProcessor()
{
    // No tick may run while the members go.
    stopTimer();
}

int ShellProcessor::indexOfParameter (const juce::String& id) const
{
    const auto& specs = descriptor.paramSpecs;

    for (size_t i = 0; i < specs.size(); ++i)
        if (specs[i].id == id)
            return (int) i;

    return -1;
}

const juce::String ShellProcessor::getName() const
{
    return JucePlugin_Name;
}

void ShellProcessor::releaseResources()
{
    // The engine and the buffers stay: a block after a release still finds the prepared state.
}

bool ShellProcessor::acceptsMidi() const
{
    return descriptor.isMidiEffect || descriptor.isSynth || descriptor.wantsMidi;
}

bool ShellProcessor::producesMidi() const
{
    return descriptor.isMidiEffect;
}

bool ShellProcessor::isMidiEffect() const
{
    return descriptor.isMidiEffect;
}

juce::AudioProcessorParameter* ShellProcessor::getBypassParameter() const
{
    return bypassParameter;
}

juce::AudioProcessorEditor* ShellProcessor::createEditor()
{
    return new ShellEditor (*this);
}

bool ShellProcessor::hasEditor() const
{
    return true;
}

int ShellProcessor::getNumPrograms()
{
    return 1;
}

int ShellProcessor::getCurrentProgram()
{
    return 0;
}

void ShellProcessor::setCurrentProgram (int)
{
}

const juce::String ShellProcessor::getProgramName (int)
{
    return {};
}

void ShellProcessor::changeProgramName (int, const juce::String&)
{
}
} // namespace ob
