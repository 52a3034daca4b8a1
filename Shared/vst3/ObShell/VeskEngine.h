#pragma once

#include "Engine.h"
#include "ParamMap.h"

#include <memory>
#include <vector>

namespace ob
{
/** The engine an edition hands the shell: it owns the full engine and forwards every operation
    to it, first turning the edition's parameter vector into the full one through its map.

    process (audio thread) and updateParameters (message thread) may overlap, so each fills a
    scratch vector of its own, sized once here; neither allocates. */
class VeskEngine final : public Engine
{
public:
    VeskEngine (ParamMap map, std::unique_ptr<Engine> innerEngine);

    void prepare (double sampleRate, int maximumBlockSize, int numChannels) override;
    void process (juce::AudioBuffer<float>& buffer, const float* params, const HostInfo* host) noexcept override;
    double tailSeconds (const float* params) override;
    int latency() override;
    int latencyFor (const float* params) override;
    void updateParameters (const float* params) override;
    void publish (juce::DynamicObject& out) override;
    void setSidechain (const float* left, const float* right) noexcept override;
    void onMessage (const juce::var& payload) override;
    juce::String saveState() override;
    // processMidi stays the base's: the wrapped engine never receives MIDI.
    void loadState (const juce::String& text) override;

private:
    std::vector<float> mappedCopy (const float* params) const;

    ParamMap paramMap;
    std::unique_ptr<Engine> inner;
    std::vector<float> processParams;
    std::vector<float> updateParams;
};
} // namespace ob
