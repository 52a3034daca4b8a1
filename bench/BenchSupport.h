#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <string>

namespace ob::bench
{
inline constexpr double sampleRate = 48000.0;
inline constexpr int blockSize = 512;

/** Two seconds of a stereo programme that moves around a -18 dB threshold: a chord with an
    envelope, a little noise and a different mix per channel. */
juce::AudioBuffer<float> programme();

/** Copies the next block of the programme into a buffer, wrapping around at its end. */
void nextBlock (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& block, int& position);

/** Reports the cost per stereo sample frame of a benchmark that processed `frames` frames. */
void reportPerFrame (benchmark::State& state, std::int64_t frames);

/** After the run, prints subject / peer for a pair of benchmark names. */
void compareWithPeer (const std::string& subject, const std::string& peer);
} // namespace ob::bench
