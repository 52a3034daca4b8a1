/*
 * Stands in for a real engine in tests by logging calls and returning preset answers. A test sets
 * the ToReturn fields and scribble first, lets the owner of the engine make its calls, then reads
 * the counters and last arguments. Calls that go through record keep a copy of the parameter
 * vector, while processMidi is only counted. Each call overwrites what the previous one of its
 * kind left.
 */
#pragma once

#include <ObShell/Engine.h>

#include <array>

namespace ob::test
{
/** An inner engine that records what the edition engine hands it. It records into fixed
    storage, so the audio-thread calls stay free of allocation; with scribble set it overwrites
    the vector it was handed after recording it, as a careless engine could. */
class SpyEngine final : public Engine
{
public:
    // record reads this many floats unconditionally, so a vector passed to it must be non-null and
    // at least 16 long.
    static constexpr int size = 16;
    using Vector = std::array<float, size>;

    struct Call
    {
        int count = 0;
        // For comparing addresses. Nothing here keeps the vector alive, so its contents are read
        // from values instead.
        const float* pointer = nullptr;
        Vector values {};
    };

    // The counter is held by reference and must outlive the spy; that lets a test see the
    // destruction after the object is gone.
    explicit SpyEngine (int& destructionCount) : destroyed (destructionCount) {}
    ~SpyEngine() override { ++destroyed; }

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

    void updateParameters (const float* params) override { record (updateCall, params); }

    void publish (juce::DynamicObject& out) override { out.setProperty ("spy", ++publishCount); }

    void setSidechain (const float* left, const float* right) noexcept override
    {
        ++sidechainCount;
        sidechainLeft = left;
        sidechainRight = right;
    }

    void onMessage (const juce::var& payload) override { lastMessage = payload; }

    juce::String saveState() override { return stateToReturn; }

    void processMidi (juce::MidiBuffer&, int, const float*, const HostInfo*) noexcept override { ++midiCount; }

    void loadState (const juce::String& text) override { lastLoaded = text; }

    bool scribble = false;

    int prepareCount = 0;
    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    // Starts at -1 so that a prepare with 0 channels differs from no prepare at all.
    int preparedChannels = -1;

    Call processCall, tailCall, latencyForCall, updateCall;
    juce::AudioBuffer<float>* processBuffer = nullptr;
    const HostInfo* processHost = nullptr;

    double tailToReturn = 0.0;
    int latencyCount = 0;
    int latencyToReturn = 0;
    int latencyForToReturn = 0;
    int publishCount = 0;
    int sidechainCount = 0;
    const float* sidechainLeft = nullptr;
    const float* sidechainRight = nullptr;
    juce::var lastMessage;
    juce::String stateToReturn;
    juce::String lastLoaded;
    int midiCount = 0;

private:
    void record (Call& call, const float* params) noexcept
    {
        ++call.count;
        call.pointer = params;

        for (int i = 0; i < size; ++i)
            call.values[(size_t) i] = params[i];

        // Runs after the copy, so values keeps what was handed over. Entry 3 becomes -1002, for
        // example. Writing through the cast is defined only if the caller's array is not itself
        // const.
        if (scribble)
            for (int i = 0; i < size; ++i)
                const_cast<float*> (params)[i] = -999.0f - (float) i;
    }

    int& destroyed;
};
} // namespace ob::test
