#pragma once

#include "Engine.h"
#include "HostInfo.h"
#include "ProductDescriptor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ob
{
/** The audio processor that the VST3 and the standalone wrappers create. It knows nothing of
    the product: buses, host parameters, bypass, MIDI answers and engine all come from the
    ProductDescriptor.

    Threads: processBlock runs on the audio thread and never locks, waits or throws; it asks for
    memory only when a block is longer than the prepared size. prepareToPlay, the state calls and
    the tail query run on the host's threads, the 50 ms timer on the message thread. Values that
    cross threads are single atomics; uiLock guards uiText alone. */
class ShellProcessor : public juce::AudioProcessor,
                       private juce::Timer
{
public:
    using DescriptorFactory = std::function<ProductDescriptor()>;

    /** The product's processor (defined with the product, beside createPluginFilter). */
    ShellProcessor();

    /** A processor for the product that makeDescriptor describes. It is called twice: once for
        the bus layout of the base, once for the descriptor kept for the processor's life. */
    explicit ShellProcessor (const DescriptorFactory& makeDescriptor);

    ~ShellProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Effects run stereo to stereo, mono to mono and mono to stereo; a synth a mono or stereo
        output alone; a MIDI effect no audio. Reads only the descriptor and the proposal. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    using BusesProperties = juce::AudioProcessor::BusesProperties;

    /** The buses a processor for this descriptor starts with: none for a MIDI effect, a stereo
        "Output" for a synth, otherwise a stereo "Input" (then a disabled stereo "Sidechain" when
        the descriptor has one) and a stereo "Output". */
    static BusesProperties buildBusesProperties (const ProductDescriptor& descriptor);

    /** Every 50 ms: a value that replaced a host's NaN to the host; once prepared, fresh values
        to the engine and a changed latency to the host. */
    void timerCallback() override;

    //==============================================================================
    /** Position of the first parameter spec with exactly this id, or -1. Any thread. */
    int indexOfParameter (const juce::String& id) const;

    /** The ParamVector of the current values: one float per ParamSpec, in their order. A value that is
        not finite (a host may send NaN) reads as that parameter's default. Any thread. */
    void readParameterValues (float* out) const noexcept;

    /** Fills out from the host's play head and publishes the transport atomics. Audio thread. */
    HostInfo& updateTransport (HostInfo& out) noexcept;

    /** Takes at most the first 8000 characters of text as the page's UI text. */
    void setUiText (const juce::String& text);

    /** Position of the bypass value in a ParamVector, -1 without one. */
    int getBypassIndex() const noexcept { return bypassIndex; }

    /** Set by the first prepare; never cleared. Any thread. */
    bool isPrepared() const noexcept { return prepared.load(); }

    static constexpr int maxUiTextLength = 8000;

    //==============================================================================
    // Members, in the order in which they are built; they are released in the reverse order, so
    // the engine goes while the parameters still exist and the parameters before the descriptor.
    const ProductDescriptor descriptor;
    juce::AudioProcessorValueTreeState valueTreeState;
    std::unique_ptr<Engine> engine;

    std::atomic<float> peakLevel { 0.0f };
    std::atomic<float> rmsLevel { 0.0f };
    std::atomic<float> hostBpm { 120.0f };
    std::atomic<bool> hostPlaying { false };
    std::atomic<bool> hostHasPosition { false };
    std::atomic<double> hostPpq { 0.0 };
    std::atomic<std::int32_t> stateLoadCount { 0 };
    std::atomic<double> winScale { 0.0 };

private:
    std::vector<std::atomic<float>*> parameterValues;
    std::vector<float> parameterSnapshot;
    juce::AudioParameterBool* bypassParameter = nullptr;
    int bypassIndex = -1;

public:
    juce::CriticalSection uiLock;
    juce::String uiText;

private:
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> sidechainBuffer;
    juce::AudioBuffer<float> dryDelay;
    int dryDelayWritePos = 0;
    float bypassMix = 0.0f;
    float bypassStep = 0.001f;
    std::atomic<bool> prepared { false };

    float bypassTarget() const noexcept;
    void raisePeak (float peak) noexcept;
    void runMidi (juce::MidiBuffer& midi, int numSamples) noexcept;
    void renderEffect (juce::AudioBuffer<float>& buffer) noexcept;
    // The steps of renderEffect, in their order; ch is the number of channels processed.
    bool copySidechain (const juce::AudioBuffer<float>& buffer) noexcept;
    void spreadMonoInput (juce::AudioBuffer<float>& buffer, int ch) noexcept;
    void clearUnusedOutputs (juce::AudioBuffer<float>& buffer, int ch) noexcept;
    void delayDryPath (const juce::AudioBuffer<float>& buffer, int ch) noexcept;
    void runEngine (juce::AudioBuffer<float>& buffer, int ch, bool hasSidechain, const HostInfo& host) noexcept;
    void crossfadeBypass (juce::AudioBuffer<float>& buffer, int ch) noexcept;
    void publishMeters (const juce::AudioBuffer<float>& buffer, int ch) noexcept;
    void reportLatency (int samples);
    void announceReplacedValues();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShellProcessor)
};
} // namespace ob
