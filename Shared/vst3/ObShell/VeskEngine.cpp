/*
 * Puts a parameter map in front of another engine: calls that carry parameter values go through
 * paramMap.apply first, the others pass straight on. The constructor must be given an inner
 * engine, since the forwarding calls rely on it.
 */
#include "VeskEngine.h"

namespace ob
{
// The vectors take their size from the member paramMap, which is declared before them and so is
// already built; the argument map has been moved from by then.
VeskEngine::VeskEngine (ParamMap map, std::unique_ptr<Engine> innerEngine)
    : paramMap (std::move (map)),
      inner (std::move (innerEngine)),
      processParams (paramMap.defaults.size(), 0.0f),
      updateParams (paramMap.defaults.size(), 0.0f)
{
}

void VeskEngine::prepare (double sampleRate, int maximumBlockSize, int numChannels)
{
    inner->prepare (sampleRate, maximumBlockSize, numChannels);
}

void VeskEngine::process (juce::AudioBuffer<float>& buffer, const float* params, const HostInfo* host) noexcept
{
    paramMap.apply (params, processParams.data());
    inner->process (buffer, processParams.data(), host);
}

std::vector<float> VeskEngine::mappedCopy (const float* params) const
{
    // The host's threads call this; a vector of its own shares nothing with process or
    // updateParameters.
    std::vector<float> full (paramMap.defaults.size(), 0.0f);
    paramMap.apply (params, full.data());
    return full;
}

double VeskEngine::tailSeconds (const float* params)
{
    // The temporary copy lives until the end of this full expression, so the pointer is good for
    // the duration of the inner call only.
    return inner->tailSeconds (mappedCopy (params).data());
}

int VeskEngine::latency()
{
    return inner->latency();
}

int VeskEngine::latencyFor (const float* params)
{
    return inner->latencyFor (mappedCopy (params).data());
}

void VeskEngine::updateParameters (const float* params)
{
    paramMap.apply (params, updateParams.data());
    inner->updateParameters (updateParams.data());
}

void VeskEngine::publish (juce::DynamicObject& out)
{
    inner->publish (out);
}

void VeskEngine::setSidechain (const float* left, const float* right) noexcept
{
    inner->setSidechain (left, right);
}

void VeskEngine::onMessage (const juce::var& payload)
{
    inner->onMessage (payload);
}

juce::String VeskEngine::saveState()
{
    return inner->saveState();
}

void VeskEngine::loadState (const juce::String& text)
{
    inner->loadState (text);
}
} // namespace ob
