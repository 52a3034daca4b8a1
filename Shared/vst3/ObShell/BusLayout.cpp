/*
 * Sets up the buses a product starts with and judges the layouts a host proposes instead. Both
 * methods test the descriptor's flags in the same order, MIDI effect before synth before audio
 * effect, so a descriptor with both flags set is treated as a MIDI effect without audio buses. The
 * default layouts built here pass the check.
 */
#include "ShellProcessor.h"

namespace ob
{
namespace
{
bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}
} // namespace

ShellProcessor::BusesProperties ShellProcessor::buildBusesProperties (const ProductDescriptor& descriptor)
{
    const auto stereo = juce::AudioChannelSet::stereo();
    BusesProperties buses;

    if (descriptor.isMidiEffect)
        return buses;

    if (descriptor.isSynth)
        return buses.withOutput ("Output", stereo, true);

    buses = buses.withInput ("Input", stereo, true);

    // Added after the main input so that it becomes input bus 1, the index copySidechain reads.
    if (descriptor.hasSidechain)
        buses = buses.withInput ("Sidechain", stereo, false);

    return buses.withOutput ("Output", stereo, true);
}

bool ShellProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainIn = layouts.getMainInputChannelSet();
    const auto mainOut = layouts.getMainOutputChannelSet();

    if (descriptor.isMidiEffect)
        return mainIn.size() == 0 && mainOut.size() == 0;

    if (descriptor.isSynth)
        return isMonoOrStereo (mainOut) && mainIn.size() == 0;

    if (! isMonoOrStereo (mainOut))
        return false;

    // Mono into stereo works because spreadMonoInput fills the right channel; stereo into mono is
    // refused.
    const auto monoToStereo = mainIn == juce::AudioChannelSet::mono() && mainOut == juce::AudioChannelSet::stereo();

    if (mainIn != mainOut && ! monoToStereo)
        return false;

    // A second input bus is looked at whether or not this product has a side-chain.
    if (layouts.inputBuses.size() > 1)
    {
        const auto second = layouts.getChannelSet (true, 1);

        if (! second.isDisabled() && ! isMonoOrStereo (second))
            return false;
    }

    return true;
}
} // namespace ob
