#include "BenchSupport.h"

#include <Engine/RuvaEngine.h>

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace
{
using namespace ob::bench;

// The edition's settings: Clean, -18 dB, 3:1, 10 ms, 120 ms, 8 dB knee, auto gain on.
std::array<float, 16> editionParams (int model)
{
    return { -18.0f, 3.0f, 10.0f, 120.0f, 8.0f, 0.0f, 60.0f, 0.0f, 20.0f, 100.0f, 100.0f, 0.0f, (float) model, 1.0f, 0.0f, 0.0f };
}

void engineModel (benchmark::State& state)
{
    const auto source = programme();
    const auto params = editionParams ((int) state.range (0));
    ruva::Engine engine;
    engine.prepare (sampleRate, blockSize, 2);
    juce::AudioBuffer<float> block (2, blockSize);
    int position = 0;
    std::int64_t frames = 0;
    for (auto _ : state)
    {
        nextBlock (source, block, position);
        engine.process (block, params.data(), nullptr);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        frames += blockSize;
    }
    reportPerFrame (state, frames);
}

void peerCompressor (benchmark::State& state)
{
    const auto source = programme();
    juce::dsp::Compressor<float> compressor;
    compressor.setThreshold (-18.0f);
    compressor.setRatio (3.0f);
    compressor.setAttack (10.0f);
    compressor.setRelease (120.0f);
    compressor.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    juce::AudioBuffer<float> block (2, blockSize);
    int position = 0;
    std::int64_t frames = 0;
    for (auto _ : state)
    {
        nextBlock (source, block, position);
        juce::dsp::AudioBlock<float> audio (block);
        compressor.process (juce::dsp::ProcessContextReplacing<float> (audio));
        benchmark::DoNotOptimize (block.getReadPointer (0));
        frames += blockSize;
    }
    reportPerFrame (state, frames);
}

BENCHMARK (engineModel)->Name ("Engine/Clean")->Arg (0);
BENCHMARK (engineModel)->Name ("Engine/VCA")->Arg (1);
BENCHMARK (engineModel)->Name ("Engine/FET")->Arg (2);
BENCHMARK (engineModel)->Name ("Engine/Opto")->Arg (3);
BENCHMARK (engineModel)->Name ("Engine/Vari-Mu")->Arg (4);
BENCHMARK (peerCompressor)->Name ("Peer/juce::dsp::Compressor");

const bool registered = [] {
    ob::bench::compareWithPeer ("Engine/Clean/0", "Peer/juce::dsp::Compressor");
    return true;
}();
} // namespace
