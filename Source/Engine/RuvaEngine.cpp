/*
 * Sets up the compressor's state, works out its latency and splits each host block into sub-blocks
 * for render. prepare has to come first: it sizes the delay lines, and until then process returns
 * with the buffer untouched. Latency has two steps: latencyFor derives it from a parameter vector
 * and the stored sample rate and keeps it, and latency only returns what was kept.
 */
#include "RuvaEngine.h"

#include "BlockKernels.h"

#include <algorithm>
#include <cmath>

namespace ruva
{
namespace
{
// Beyond this the furthest read back (the colour warm-up, look + 256) leaves the delay lines.
constexpr double maxLookahead = DLEN - 256;
} // namespace

std::int64_t Engine::LoadClock::highResolutionTicks (void*) noexcept
{
    return juce::Time::getHighResolutionTicks();
}

int Engine::modelIndex (const float* params) noexcept
{
    const auto v = (double) params[param::model];
    // std::clamp passes NaN through, and converting NaN to int is undefined. Halves go to the even
    // neighbour in the default rounding mode, so 2.5 selects row 2.
    if (! std::isfinite (v))
        return 0;
    // Clamped before the conversion so that no value can index outside the model table.
    return (int) std::nearbyint (std::clamp (v, 0.0, (double) (numModels - 1)));
}

int Engine::lookaheadSamples (const float* params, int model, double sampleRate) noexcept
{
    // A feedback detector reads the previous output sample, so delaying the input would give it
    // nothing to look ahead at.
    if (modelTable[(size_t) model].feedback)
        return 0;
    const auto samples = (double) params[param::look] * 0.001 * sampleRate;
    if (! std::isfinite (samples))
        return 0;
    // For example, 5 ms at 48 kHz gives 240 samples.
    return (int) std::nearbyint (std::clamp (samples, 0.0, maxLookahead));
}

int Engine::latencyOf (int model, int look) noexcept
{
    return look + (modelTable[(size_t) model].hasColour() ? COLOUR_LATENCY : 0);
}

int Engine::latency()
{
    return currentLatency.load();
}

int Engine::latencyFor (const float* params)
{
    const auto model = modelIndex (params);
    const auto result = latencyOf (model, lookaheadSamples (params, model, fs.load()));
    currentLatency.store (result);
    return result;
}

void Engine::prepare (double sampleRate, int, int)
{
    fs.store (sampleRate);
    byp = 0.0;
    mix = 1.0;
    gain = 1.0;
    lis = 0.0;
    ready = false;
    mem = 0.0;
    for (auto& line : delay)
        line.assign ((size_t) DLEN, 0.0f);
    xf = 1.0;
    dpos = 0;
    t = 0;
    scKey = -1.0;
    cur = 0;
    for (auto& path : paths)
    {
        path.id = 0;
        path.look = 0;
        path.cp = 0;
        path.col = false;
        for (auto& channel : path.ch)
            channel.reset();
        path.colour.reset();
    }
    inPk = outPk = gr = 0.0;
    meterCount = 0;
    // Reads as zero until latencyFor is next called.
    currentLatency.exchange (0);
    spanSeconds = 0.0;
    busySeconds = 0.0;
    // At 48 kHz this is exp (-1 / 1440), about 0.9993.
    evenDcKeep = 1.0 - (1.0 - std::exp (-1.0 / (0.03 * sampleRate)));
    // The vector width is picked here, off the audio thread, rather than on the first block.
    kernels::choose();
}

void Engine::process (juce::AudioBuffer<float>& buffer, const float* params, const ob::HostInfo*) noexcept
{
    const auto n = buffer.getNumSamples();
    // Channels past the second are left as they came.
    const auto ch = std::min (buffer.getNumChannels(), 2);
    // Without storage (no prepare yet) there is nothing to render into.
    if (n == 0 || ch == 0 || delay[0].empty())
        return;

    const auto clock = loadClock;
    const auto t0 = clock.ticks (clock.context);

    auto* L = buffer.getWritePointer (0);
    auto* R = ch == 2 ? buffer.getWritePointer (1) : nullptr;
    // A block of 300 samples is rendered as 128, 128 and 44.
    for (int off = 0; off < n; off += subBlock)
        render (L + off, R != nullptr ? R + off : nullptr, std::min (n - off, subBlock), params);

    const auto t1 = clock.ticks (clock.context);
    busySeconds += (double) (t1 - t0) / (double) juce::Time::getHighResolutionTicksPerSecond();
    spanSeconds += n / fs.load (std::memory_order_relaxed);
    // The load is averaged over at least a second of audio, which takes 94 blocks of 512 samples
    // at 48 kHz.
    if (spanSeconds >= 1.0)
    {
        load.exchange ((float) (busySeconds / spanSeconds));
        busySeconds = spanSeconds = 0.0;
    }
    blockCounter.fetch_add (1);
}
} // namespace ruva
