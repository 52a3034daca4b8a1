#include "Plugin.h"

#include <ObShell/ShellProcessor.h>

// This product's processor: the generic shell over this product's descriptor.
ob::ShellProcessor::ShellProcessor() : ShellProcessor (&ruva::makeProductDescriptor)
{
}

// The creation function that JUCE's VST3 and standalone wrappers call; the caller owns the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ob::ShellProcessor();
}
