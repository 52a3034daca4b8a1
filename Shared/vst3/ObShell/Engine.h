#pragma once

#include "HostInfo.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace ob
{
/** The engine the shell drives. Parameter vectors are floats in the order of the caller's
    parameter list; the shell never calls process before prepare.

    Threads: process, setSidechain and processMidi run on the audio thread and must not lock,
    wait, throw or allocate; updateParameters, latency, publish and onMessage run on the message
    thread; prepare, latencyFor, tailSeconds, saveState and loadState on the host's threads
    (prepare never overlaps process). */
class Engine
{
public:
    virtual ~Engine() = default;

    virtual void prepare (double sampleRate, int maximumBlockSize, int numChannels) = 0;
    virtual void process (juce::AudioBuffer<float>& buffer, const float* params, const HostInfo* host) noexcept = 0;
    virtual double tailSeconds (const float* /*params*/) { return 0.0; }
    virtual int latency() = 0;
    virtual int latencyFor (const float* params) = 0;
    virtual void updateParameters (const float* /*params*/) {}
    virtual void publish (juce::DynamicObject& out) = 0;
    virtual void setSidechain (const float* /*left*/, const float* /*right*/) noexcept {}
    virtual void onMessage (const juce::var& payload) = 0;
    virtual juce::String saveState() { return {}; }
    virtual void processMidi (juce::MidiBuffer& /*midi*/, int /*numSamples*/, const float* /*params*/, const HostInfo* /*host*/) noexcept {}
    virtual void loadState (const juce::String& /*text*/) {}
};
} // namespace ob
