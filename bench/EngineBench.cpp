/*
 * Times the compressor engine block by block, the first model at three sample rates and the other
 * four at 48 kHz, beside JUCE's compressor with the same threshold, ratio and times. Both
 * benchmarks feed the same programme through nextBlock and end in reportPerFrame, so their figures
 * share a unit. Registration happens during static initialisation, before main runs the
 * benchmarks.
 */
#include "BenchSupport.h"

#include <Engine/RuvaEngine.h>
#include <RuvaVesk.h>

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace
{
using namespace ob::bench;

/** The edition's settings (Clean, -18 dB, 3:1, 10 ms, 120 ms, 8 dB knee, auto gain on) as the
    edition map makes them from the host defaults, with another model or lookahead when asked. */
std::vector<float> editionParams (int model, float lookMs)
{
    auto params = ruva::makeVeskParamMap().defaults;
    params[ruva::param::model] = (float) model;
    params[ruva::param::look] = lookMs;
    return params;
}

void engineModel (benchmark::State& state, int model, double rate, float lookMs)
{
    // The samples are the same at every rate. They are made for 48 kHz, so at 96 kHz the engine
    // sees the swells twice as fast, eight a second instead of four.
    const auto source = programme();
    const auto params = editionParams (model, lookMs);
    ruva::Engine engine;
    engine.prepare (rate, blockSize, 2);
    juce::AudioBuffer<float> block (2, blockSize);
    int position = 0;
    std::int64_t frames = 0;
    for (auto _ : state)
    {
        // Processing overwrites the block, so it is refilled inside the timed loop; the peer pays
        // for the same copy. The source has 96000 frames: after 187 blocks the last 256 do not
        // fill another, and reading starts over.
        nextBlock (source, block, position);
        engine.process (block, params.data(), nullptr);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        frames += blockSize;
    }
    reportPerFrame (state, frames);
}

void peerCompressor (benchmark::State& state, double rate)
{
    const auto source = programme();
    juce::dsp::Compressor<float> compressor;
    compressor.setThreshold (-18.0f);
    compressor.setRatio (3.0f);
    compressor.setAttack (10.0f);
    compressor.setRelease (120.0f);
    compressor.prepare ({ rate, (juce::uint32) blockSize, 2 });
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

const bool registered = []
{
    struct Rate
    {
        const char* name;
        double hz;
    };
    const Rate rates[] = { { "44.1k", 44100.0 }, { "48k", 48000.0 }, { "96k", 96000.0 } };
    for (const auto& rate : rates)
    {
        const auto clean = std::string ("Engine/Clean@") + rate.name;
        const auto peer = std::string ("Peer/juce::dsp::Compressor@") + rate.name;
        benchmark::RegisterBenchmark (clean.c_str(), engineModel, 0, rate.hz, 0.0f);
        benchmark::RegisterBenchmark (peer.c_str(), peerCompressor, rate.hz);
        compareWithPeer (clean, peer);
    }
    benchmark::RegisterBenchmark ("Engine/Clean@48k+look5ms", engineModel, 0, 48000.0, 5.0f);
    compareWithPeer ("Engine/Clean@48k+look5ms", "Peer/juce::dsp::Compressor@48k");

    const char* models[] = { "Clean", "VCA", "FET", "Opto", "Vari-Mu" };
    // The index is also the model number handed to the engine. It starts at 1 because Clean is
    // registered above at each rate.
    for (int m = 1; m < 5; ++m)
        benchmark::RegisterBenchmark ((std::string ("Engine/") + models[m] + "@48k").c_str(), engineModel, m, 48000.0, 0.0f);
    // The other three coloured models are paired with the oversampled shaper in ColourBench.cpp.
    compareWithPeer ("Engine/Opto@48k", "Peer/juce::dsp::Compressor@48k");
    return true;
}();
} // namespace
