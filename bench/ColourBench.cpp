// The colour stage's building blocks per stereo sample frame at 48 kHz, against the oversampled
// shaper a JUCE developer would reach for, measured in the same run.

#include "BenchSupport.h"

#include <ObFx/Adaa.h>
#include <ObFx/Oversampler.h>

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
constexpr int subBlock = 128;
// 32 sub-blocks of 128 make 4096 frames, about 85 ms at 48 kHz. The count must stay a multiple of
// subBlock, because the loops step by subBlock and read a full one each time.
constexpr int framesPerIteration = 32 * subBlock;
constexpr double fetAmount = 0.15;

/** A stereo signal with content across the band, so that the curves work on every sample. */
struct TestSignal
{
    std::array<std::vector<float>, 2> ch;

    // The amplitudes 0.6, 0.3 and 0.1 add up to 1.0, so the signal stays within full scale. The
    // second channel has 117 Hz in place of 110 Hz and its 1900 Hz part shifted by one radian, so
    // the channels differ.
    TestSignal()
    {
        constexpr double twoPi = 6.283185307179586;
        for (int c = 0; c < 2; ++c)
        {
            auto& v = ch[(size_t) c];
            v.resize ((size_t) framesPerIteration);
            for (int n = 0; n < framesPerIteration; ++n)
            {
                const double t = n / ob::bench::sampleRate;
                v[(size_t) n] = (float) (0.6 * std::sin (twoPi * (110.0 + 7.0 * c) * t)
                                         + 0.3 * std::sin (twoPi * 1900.0 * t + c)
                                         + 0.1 * std::sin (twoPi * 9100.0 * t));
            }
        }
    }
};

// Runs the pass once per benchmark iteration and counts 4096 frames for it, so a pass has to go
// through the whole test signal exactly once for the cost per frame to be right.
template <typename Pass>
void runFrames (benchmark::State& state, Pass&& pass)
{
    for (auto _ : state)
    {
        pass();
        benchmark::ClobberMemory();
    }
    ob::bench::reportPerFrame (state, (std::int64_t) state.iterations() * framesPerIteration);
}

/** Ours: the 4x oversampler around the odd curve with its anti-aliasing, both channels, the
    added part put back onto the input as the colour stage does. */
void obOddColour (benchmark::State& state)
{
    const TestSignal in;
    std::array<std::vector<float>, 2> out { std::vector<float> ((size_t) framesPerIteration),
                                            std::vector<float> ((size_t) framesPerIteration) };
    // Built before the timed loop, so the set-up is not measured. Each channel has its own
    // oversampler and curve, so what one keeps from sample to sample does not mix with the
    // other's.
    std::array<ob::Oversampler, 2> os;
    std::array<ob::Adaa<ob::OddCut>, 2> odd;
    // The curve gets its input times this root and the result is divided by the same root: for
    // 0.15 the root is about 0.387, so a value of 0.5 enters the curve as about 0.194. The amount
    // must be above zero for the division.
    const double rt = std::sqrt (fetAmount);

    runFrames (state, [&]
               {
                   for (int start = 0; start < framesPerIteration; start += subBlock)
                   {
                       for (size_t c = 0; c < 2; ++c)
                       {
                           auto& adaa = odd[c];
                           const auto curve = [&adaa, rt] (double v) noexcept { return adaa.flat (rt * v); };
                           const float* src = in.ch[c].data() + start;
                           float* dst = out[c].data() + start;
                           for (int n = 0; n < subBlock; ++n)
                           {
                               const double y = src[n];
                               dst[n] = (float) (y + os[c].step (y, curve) / rt);
                           }
                       }
                   }
                   benchmark::DoNotOptimize (out[0].data());
                   benchmark::DoNotOptimize (out[1].data()); });
}

/** The same with both channels in one pair step, as the engine runs it. */
void obOddColourPair (benchmark::State& state)
{
    const TestSignal in;
    std::array<std::vector<float>, 2> out { std::vector<float> ((size_t) framesPerIteration),
                                            std::vector<float> ((size_t) framesPerIteration) };
    // One oversampler and one curve carry both channels in a DoublePair, so the loop goes frame by
    // frame instead of channel by channel.
    ob::OversamplerPair os;
    ob::Adaa<ob::OddCut, ob::DoublePair> odd;
    const double rt = std::sqrt (fetAmount);
    const auto curve = [&odd, rt] (ob::DoublePair v) noexcept
    { return odd.flat (rt * v); };

    runFrames (state, [&]
               {
                   for (size_t n = 0; n < (size_t) framesPerIteration; ++n)
                   {
                       const ob::DoublePair y { in.ch[0][n], in.ch[1][n] };
                       const auto coloured = y + os.step (y, curve) / rt;
                       out[0][n] = (float) coloured.first();
                       out[1][n] = (float) coloured.second();
                   }
                   benchmark::DoNotOptimize (out[0].data());
                   benchmark::DoNotOptimize (out[1].data()); });
}

/** The peer: JUCE's two-stage (4x) equiripple half-band oversampler at maximum quality around
    a tanh shaper, both channels. */
void juceTanhColour (benchmark::State& state)
{
    const TestSignal in;
    juce::AudioBuffer<float> work (2, subBlock);
    // Two channels and two stages, each doubling the rate, so 128 frames become 512 for the
    // shaper. initProcessing has to come before the first block, since it sizes the buffers.
    juce::dsp::Oversampling<float> oversampling (2, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
    oversampling.initProcessing ((size_t) subBlock);

    runFrames (state, [&]
               {
                   for (int start = 0; start < framesPerIteration; start += subBlock)
                   {
                       // The result is written back into the work buffer, so the signal is copied
                       // there first and stays intact for the next pass. The copy counts in the
                       // measured time.
                       for (int c = 0; c < 2; ++c)
                           work.copyFrom (c, 0, in.ch[(size_t) c].data() + start, subBlock);

                       juce::dsp::AudioBlock<float> block (work);
                       auto up = oversampling.processSamplesUp (block);
                       for (size_t c = 0; c < up.getNumChannels(); ++c)
                       {
                           float* s = up.getChannelPointer (c);
                           for (size_t n = 0; n < up.getNumSamples(); ++n)
                               s[n] = std::tanh (s[n]);
                       }
                       oversampling.processSamplesDown (block);
                       benchmark::DoNotOptimize (work.getReadPointer (0));
                       benchmark::DoNotOptimize (work.getReadPointer (1));
                   } });
}

BENCHMARK (obOddColour)->Name ("ObFx/Oversampler4x+OddAdaa");
BENCHMARK (obOddColourPair)->Name ("ObFx/OversamplerPair4x+OddAdaa");
BENCHMARK (juceTanhColour)->Name ("Peer/juce::dsp::Oversampling4x+tanh");

const bool registered = []
{
    for (const auto* subject : { "ObFx/Oversampler4x+OddAdaa", "ObFx/OversamplerPair4x+OddAdaa", "Engine/VCA@48k", "Engine/FET@48k", "Engine/Vari-Mu@48k" })
        ob::bench::compareWithPeer (subject, "Peer/juce::dsp::Oversampling4x+tanh");
    return true;
}();
} // namespace
