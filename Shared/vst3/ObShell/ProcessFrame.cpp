#include "ParameterLayout.h"
#include "ShellProcessor.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace ob
{
namespace
{
constexpr double bypassFadeSeconds = 0.02;

float finiteOrZero (float v) noexcept
{
    return std::isfinite (v) ? v : 0.0f;
}

/** Grows a scratch buffer to 2 channels of at least numSamples, keeping a large enough
    allocation. Only a block longer than the prepared size gets here with a short buffer; false
    when that memory cannot be had. */
bool ensureScratch (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (buffer.getNumSamples() >= numSamples && buffer.getNumChannels() >= 2)
        return true;

    try
    {
        buffer.setSize (2, numSamples, false, false, true);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

bool isNoteOnWithVelocity (const juce::MidiMessageMetadata& event) noexcept
{
    return event.numBytes >= 3 && (event.data[0] & 0xf0) == 0x90 && event.data[2] != 0;
}
} // namespace

void ShellProcessor::readParameterValues (float* out) const noexcept
{
    const auto& specs = descriptor.paramSpecs;

    for (size_t i = 0; i < specs.size(); ++i)
    {
        const auto* value = parameterValues[i];
        const auto v = value != nullptr ? value->load (std::memory_order_relaxed) : specs[i].defaultValue;
        out[i] = std::isfinite (v) ? v : specs[i].defaultValue;
    }
}

float ShellProcessor::bypassTarget() const noexcept
{
    if (bypassIndex < 0 || descriptor.bypassByEngine)
        return 0.0f;

    const auto* value = parameterValues[(size_t) bypassIndex];
    return value != nullptr && value->load (std::memory_order_relaxed) > 0.5f ? 1.0f : 0.0f;
}

void ShellProcessor::reportLatency (int samples)
{
    if (samples != getLatencySamples())
        setLatencySamples (samples);
}

void ShellProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    readParameterValues (parameterSnapshot.data());

    engine->prepare (sampleRate,
                     maximumExpectedSamplesPerBlock,
                     descriptor.isMidiEffect ? 0 : getTotalNumOutputChannels());

    reportLatency (engine->latencyFor (parameterSnapshot.data()));

    const auto blockSize = std::max (0, maximumExpectedSamplesPerBlock);
    dryBuffer.setSize (2, blockSize);
    sidechainBuffer.setSize (2, blockSize);

    bypassMix = bypassTarget();
    bypassStep = 1.0f / (float) (sampleRate * bypassFadeSeconds);

    const auto delayLength = std::max (0, engine->latency()) + 1;

    if (dryDelay.getNumChannels() != 2 || dryDelay.getNumSamples() != delayLength)
        dryDelay.setSize (2, delayLength);

    dryDelay.clear();

    prepared.store (true);
    dryDelayWritePos = 0;
}

void ShellProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    const auto n = buffer.getNumSamples();

    if (descriptor.isMidiEffect)
    {
        buffer.clear();
        runMidi (midi, n);

        for (const auto event : midi)
        {
            if (isNoteOnWithVelocity (event))
            {
                peakLevel.store (1.0f);
                break;
            }
        }

        return;
    }

    if (descriptor.wantsMidi)
        runMidi (midi, n);

    if (descriptor.isSynth)
    {
        buffer.clear();
        runMidi (midi, n);
    }

    renderEffect (buffer);
}

void ShellProcessor::runMidi (juce::MidiBuffer& midi, int numSamples) noexcept
{
    readParameterValues (parameterSnapshot.data());
    HostInfo host;
    engine->processMidi (midi, numSamples, parameterSnapshot.data(), &updateTransport (host));
}

void ShellProcessor::renderEffect (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto ch = std::min ({ buffer.getNumChannels(), getMainBusNumOutputChannels(), 2 });

    if (n <= 0 || ch <= 0)
        return;

    const auto hasSidechain = copySidechain (buffer);
    spreadMonoInput (buffer, ch);
    clearUnusedOutputs (buffer, ch);

    readParameterValues (parameterSnapshot.data());
    HostInfo host;
    updateTransport (host);

    // Without room for the dry path (a block far beyond the prepared size and no memory left)
    // the block goes out silent rather than half processed.
    if (! ensureScratch (dryBuffer, n))
    {
        for (int c = 0; c < ch; ++c)
            buffer.clear (c, 0, n);

        return;
    }

    delayDryPath (buffer, ch);
    runEngine (buffer, ch, hasSidechain, host);
    crossfadeBypass (buffer, ch);
    publishMeters (buffer, ch);
}

bool ShellProcessor::copySidechain (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (! descriptor.hasSidechain || getBusCount (true) < 2)
        return false;

    // The side-chain bus's channels follow the main input's in the host buffer; a mono
    // side-chain feeds both sides.
    const auto* bus = getBus (true, 1);
    const auto k = bus != nullptr && bus->isEnabled() ? bus->getNumberOfChannels() : 0;
    const auto first = getMainBusNumInputChannels();
    const auto n = buffer.getNumSamples();

    if (k <= 0 || first + k > buffer.getNumChannels() || ! ensureScratch (sidechainBuffer, n))
        return false;

    sidechainBuffer.copyFrom (0, 0, buffer, first, 0, n);
    sidechainBuffer.copyFrom (1, 0, buffer, first + std::min (1, k - 1), 0, n);
    return true;
}

void ShellProcessor::spreadMonoInput (juce::AudioBuffer<float>& buffer, int ch) noexcept
{
    // From here on the engine and the dry path see a mono input on both sides.
    if (getMainBusNumInputChannels() == 1 && ch == 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
}

void ShellProcessor::clearUnusedOutputs (juce::AudioBuffer<float>& buffer, int ch) noexcept
{
    const auto end = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());

    for (auto c = std::max (ch, getTotalNumInputChannels()); c < end; ++c)
        buffer.clear (c, 0, buffer.getNumSamples());
}

void ShellProcessor::delayDryPath (const juce::AudioBuffer<float>& buffer, int ch) noexcept
{
    // The input delayed by the latency of the last prepare, non-finite samples as 0.
    const auto n = buffer.getNumSamples();
    const auto m = dryDelay.getNumSamples() - 1;

    for (int c = 0; c < ch; ++c)
    {
        const auto* in = buffer.getReadPointer (c);
        auto* dry = dryBuffer.getWritePointer (c);

        if (m >= 1)
        {
            auto* ring = dryDelay.getWritePointer (c);
            auto p = dryDelayWritePos;

            for (int i = 0; i < n; ++i)
            {
                dry[i] = ring[p];
                ring[p] = finiteOrZero (in[i]);
                p = p + 1 == m ? 0 : p + 1;
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
                dry[i] = finiteOrZero (in[i]);
        }
    }

    if (m >= 1)
        dryDelayWritePos = (dryDelayWritePos + n) % m;
}

void ShellProcessor::runEngine (juce::AudioBuffer<float>& buffer, int ch, bool hasSidechain, const HostInfo& host) noexcept
{
    if (hasSidechain)
        engine->setSidechain (sidechainBuffer.getReadPointer (0), sidechainBuffer.getReadPointer (1));
    else
        engine->setSidechain (nullptr, nullptr);

    // The engine works in place on the host's first ch channels, through a view that copies nothing.
    juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), ch, buffer.getNumSamples());
    engine->process (view, parameterSnapshot.data(), &host);
}

void ShellProcessor::crossfadeBypass (juce::AudioBuffer<float>& buffer, int ch) noexcept
{
    // The shell's own bypass, toward the dry path; it stays at 0 when the engine bypasses
    // itself. Non-finite engine output leaves as 0 either way.
    const auto target = bypassTarget();
    auto* const* out = buffer.getArrayOfWritePointers();

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        if (bypassMix < target)
            bypassMix = std::min (target, bypassMix + bypassStep);
        else if (bypassMix > target)
            bypassMix = std::max (target, bypassMix - bypassStep);

        bypassMix = juce::jlimit (0.0f, 1.0f, bypassMix);

        for (int c = 0; c < ch; ++c)
        {
            const auto wet = finiteOrZero (out[c][i]);
            out[c][i] = dryBuffer.getReadPointer (c)[i] * bypassMix + (1.0f - bypassMix) * wet;
        }
    }
}

void ShellProcessor::publishMeters (const juce::AudioBuffer<float>& buffer, int ch) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto* const* out = buffer.getArrayOfReadPointers();
    float peak = 0.0f;
    double sum = 0.0;

    for (int i = 0; i < n; ++i)
    {
        for (int c = 0; c < ch; ++c)
        {
            peak = std::max (peak, std::abs (out[c][i]));
            sum += (double) out[c][i] * (double) out[c][i];
        }
    }

    raisePeak (peak);
    rmsLevel.store ((float) std::sqrt (sum / ((double) n * (double) ch)));
}

void ShellProcessor::raisePeak (float peak) noexcept
{
    // The editor takes the peak with an exchange; a compare-exchange keeps a larger peak that
    // arrives between our load and our store from being lost, and an old one from coming back.
    auto held = peakLevel.load();

    while (peak > held && ! peakLevel.compare_exchange_weak (held, peak))
    {
    }
}

HostInfo& ShellProcessor::updateTransport (HostInfo& out) noexcept
{
    out = HostInfo {};

    if (auto* playHead = getPlayHead())
    {
        if (const auto position = playHead->getPosition())
        {
            if (const auto bpm = position->getBpm(); bpm.hasValue() && *bpm > 1.0 && std::isfinite (*bpm))
            {
                out.bpm = *bpm;
                out.hasBpm = true;
            }

            out.playing = position->getIsPlaying();

            if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite (*ppq))
            {
                out.ppq = *ppq;
                out.hasPosition = true;
            }

            if (const auto signature = position->getTimeSignature(); signature.hasValue())
            {
                const auto d = signature->denominator;
                const auto isPowerOfTwo = d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32;

                if (signature->numerator >= 1 && signature->numerator <= 64 && isPowerOfTwo)
                {
                    out.timeSigNumerator = signature->numerator;
                    out.timeSigDenominator = d;
                }
            }
        }
    }

    hostBpm.store ((float) out.bpm);
    hostPlaying.store (out.playing);
    hostPpq.store (out.ppq);
    hostHasPosition.store (out.hasPosition);
    return out;
}

double ShellProcessor::getTailLengthSeconds() const
{
    std::vector<float> values (descriptor.paramSpecs.size());
    readParameterValues (values.data());
    return engine->tailSeconds (values.data());
}

void ShellProcessor::announceReplacedValues()
{
    // A host that sent NaN still shows and automates it until it hears the value the parameter
    // took instead; the audio thread cannot tell it, so the message thread does.
    for (auto* parameter : getParameters())
        if (auto* replacing = dynamic_cast<ReplacedValueFlag*> (parameter); replacing != nullptr && replacing->takeReplacedValue())
            parameter->setValueNotifyingHost (parameter->getValue());
}

void ShellProcessor::timerCallback()
{
    announceReplacedValues();

    if (! prepared.load())
        return;

    std::vector<float> values (descriptor.paramSpecs.size());
    readParameterValues (values.data());
    engine->updateParameters (values.data());

    reportLatency (engine->latency());
}
} // namespace ob
