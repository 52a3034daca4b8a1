#pragma once

#include <ObShell/ShellProcessor.h>
#include <support/StateBlock.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

namespace ob::test
{
/** An engine that records what the shell hands it, into fixed storage so that the audio calls
    stay free of allocation. Its audio output is what outputFor makes of the input (the input
    itself unless set); its latency is latencyToReturn. */
class ShellSpyEngine final : public Engine
{
public:
    static constexpr int maxParams = 8;
    using Vector = std::array<float, maxParams>;

    explicit ShellSpyEngine (int paramCount) : numParams (paramCount) {}
    ~ShellSpyEngine() override
    {
        ++destroyedCount();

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
        ++processCount;
        copy (params, processParams);
        processChannels = buffer.getNumChannels();
        processSamples = buffer.getNumSamples();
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
        copy (params, tailParams);
        return tailToReturn;
    }

    int latency() override { return latencyToReturn; }

    int latencyFor (const float* params) override
    {
        ++latencyForCount;
        copy (params, latencyForParams);
        return latencyToReturn;
    }

    void updateParameters (const float* params) override
    {
        ++updateCount;
        copy (params, updateParams);
    }

    void publish (juce::DynamicObject&) override {}

    void setSidechain (const float* left, const float* right) noexcept override
    {
        ++sidechainCount;
        sidechainLeft = left;
        sidechainRight = right;
    }

    void onMessage (const juce::var&) override {}

    juce::String saveState() override { return stateToSave; }

    void processMidi (juce::MidiBuffer&, int numSamples, const float* params, const HostInfo*) noexcept override
    {
        ++midiCount;
        midiSamples = numSamples;
        copy (params, midiParams);
    }

    void loadState (const juce::String& text) override
    {
        ++loadCount;
        loadedState = text;
    }

    static int& destroyedCount()
    {
        static int count = 0;
        return count;
    }

    int numParams;
    int prepareCount = 0, processCount = 0, latencyForCount = 0, updateCount = 0;
    int sidechainCount = 0, midiCount = 0, loadCount = 0;
    double preparedRate = 0.0;
    int preparedBlockSize = 0, preparedChannels = -1;
    int processChannels = 0, processSamples = 0, midiSamples = 0;
    float firstInputSample = 0.0f;
    Vector processParams {}, tailParams {}, latencyForParams {}, updateParams {}, midiParams {};
    HostInfo lastHost;
    const float* sidechainLeft = nullptr;
    const float* sidechainRight = nullptr;
    int latencyToReturn = 0;
    double tailToReturn = 0.0;
    juce::String stateToSave, loadedState;
    float (*outputFor) (float) = nullptr;
    std::function<void()> onDestroy;

private:
    void copy (const float* params, Vector& into) const noexcept
    {
        for (int i = 0; i < numParams && i < maxParams; ++i)
            into[(size_t) i] = params[i];
    }
};

/** A processor over a descriptor of the caller's, with a spy engine that stays reachable. */
struct SpiedShell
{
    explicit SpiedShell (std::function<void (ProductDescriptor&)> adjust = {});

    ShellSpyEngine& spy() const { return *spyEngine; }
    ShellProcessor& operator*() const { return *processor; }
    ShellProcessor* operator->() const { return processor.get(); }

    ShellSpyEngine* spyEngine = nullptr;
    std::unique_ptr<ShellProcessor> processor;
};

/** The product's descriptor with the engine replaced by a spy that reports itself to slot. */
ProductDescriptor spiedDescriptor (ShellSpyEngine*& slot, const std::function<void (ProductDescriptor&)>& adjust);

/** A play head that reports what it holds. */
class PlayHeadStub final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    juce::Optional<PositionInfo> position;
};

/** Sets a host parameter to a value in its own unit, as the host would. */
void setRawValue (ShellProcessor& shell, const juce::String& id, float value);

/** The raw values of the six parameters, in the descriptor's order. */
std::vector<float> rawValues (ShellProcessor& shell);

/** The XML text inside a block. */
juce::String textOf (const juce::MemoryBlock& block);
} // namespace ob::test
