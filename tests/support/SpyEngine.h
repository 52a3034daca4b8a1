#pragma once

#include <ObShell/Engine.h>

#include <array>
#include <functional>

namespace ob::test
{
/** An engine that records what it is handed, for the shell's tests and the edition engine's.
    It records into fixed storage, so the audio-thread calls stay free of allocation. Its audio
    output is what outputFor makes of the input (the input itself unless set); with scribble
    set it overwrites each vector it was handed after recording it, as a careless engine could. */
class SpyEngine final : public Engine
{
public:
    static constexpr int maxParams = 16;
    using Vector = std::array<float, maxParams>;

    /** One kind of call: how often it came, the vector it last came with and that vector's values. */
    struct Call
    {
        int count = 0;
        const float* pointer = nullptr;
        Vector values {};
    };

    /** A spy for vectors of paramCount values (at most maxParams are recorded). */
    explicit SpyEngine (int paramCount) : numParams (paramCount) {}

    ~SpyEngine() override
    {
        if (onDestroy != nullptr)
            onDestroy();
    }

    void prepare (double sampleRate, int maximumBlockSize, int numChannels) override
    {
        ++prepareCount;
        preparedRate = sampleRate;
        preparedBlockSize = maximumBlockSize;
        preparedChannels = numChannels;
    }

    void process (juce::AudioBuffer<float>& buffer, const float* params, const HostInfo* host) noexcept override
    {
        record (processCall, params);
        processBuffer = &buffer;
        processHost = host;
        processChannels = buffer.getNumChannels();
        processSamples = buffer.getNumSamples();

        if (host != nullptr)
            lastHost = *host;

        if (buffer.getNumChannels() > 0 && buffer.getNumSamples() > 0)
            firstInputSample = buffer.getSample (0, 0);

        if (outputFor != nullptr)
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, outputFor (buffer.getSample (c, i)));
    }

    double tailSeconds (const float* params) override
    {
        record (tailCall, params);
        return tailToReturn;
    }

    int latency() override
    {
        ++latencyCount;
        return latencyToReturn;
    }

    int latencyFor (const float* params) override
    {
        record (latencyForCall, params);
        return latencyForToReturn;
    }

    /** The latency of an engine whose latency does not depend on its settings. */
    void setLatency (int samples) noexcept { latencyToReturn = latencyForToReturn = samples; }

    void updateParameters (const float* params) override { record (updateCall, params); }

    void publish (juce::DynamicObject& out) override { out.setProperty ("spy", ++publishCount); }

    void setSidechain (const float* left, const float* right) noexcept override
    {
        ++sidechainCount;
        sidechainLeft = left;
        sidechainRight = right;
    }

    void onMessage (const juce::var& payload) override { lastMessage = payload; }

    juce::String saveState() override { return stateToSave; }

    void processMidi (juce::MidiBuffer&, int numSamples, const float* params, const HostInfo*) noexcept override
    {
        record (midiCall, params);
        midiSamples = numSamples;
    }

    void loadState (const juce::String& text) override
    {
        ++loadCount;
        loadedState = text;
    }

    const int numParams;
    bool scribble = false;

    int prepareCount = 0;
    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    int preparedChannels = -1;

    Call processCall, tailCall, latencyForCall, updateCall, midiCall;
    juce::AudioBuffer<float>* processBuffer = nullptr;
    const HostInfo* processHost = nullptr;
    HostInfo lastHost;
    int processChannels = 0, processSamples = 0, midiSamples = 0;
    float firstInputSample = 0.0f;
    float (*outputFor) (float) = nullptr;

    double tailToReturn = 0.0;
    int latencyCount = 0;
    int latencyToReturn = 0;
    int latencyForToReturn = 0;
    int publishCount = 0;
    int sidechainCount = 0;
    const float* sidechainLeft = nullptr;
    const float* sidechainRight = nullptr;
    juce::var lastMessage;
    juce::String stateToSave, loadedState;
    int loadCount = 0;
    std::function<void()> onDestroy;

private:
    void record (Call& call, const float* params) const noexcept
    {
        ++call.count;
        call.pointer = params;

        for (int i = 0; i < numParams && i < maxParams; ++i)
            call.values[(size_t) i] = params[i];

        if (scribble)
            for (int i = 0; i < numParams; ++i)
                const_cast<float*> (params)[i] = -999.0f - (float) i;
    }
};
} // namespace ob::test
