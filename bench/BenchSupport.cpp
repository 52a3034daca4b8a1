#include "BenchSupport.h"

#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ob::bench
{
namespace
{
std::vector<std::pair<std::string, std::string>>& pairs()
{
    static std::vector<std::pair<std::string, std::string>> list;
    return list;
}

std::string nameOf (const benchmark::BenchmarkReporter::Run& run)
{
    return run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
}

/** The value below which a share q of the sorted values lies (linear between neighbours). */
double quantile (std::vector<double> values, double q)
{
    std::sort (values.begin(), values.end());
    const auto at = q * (double) (values.size() - 1);
    const auto below = (size_t) at;
    const auto above = std::min (below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - (double) below);
}

/** The console shows each benchmark's aggregates over its repetitions; every repetition's
        nanoseconds per frame is kept for the ratios. */
class RatioReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        std::vector<Run> shown;
        for (const auto& run : runs)
        {
            const auto it = run.counters.find ("ns_per_frame");
            if (run.run_type == Run::RT_Iteration && it != run.counters.end())
                perFrame[nameOf (run)].push_back (it->second.value * 1e9);
            if (run.run_type == Run::RT_Aggregate || run.repetitions <= 1)
                shown.push_back (run);
        }
        if (! shown.empty())
            ConsoleReporter::ReportRuns (shown);
    }

    /** Ratios of medians. The spread beside each runs from the subject's lower quartile over
            the peer's upper one to the subject's upper quartile over the peer's lower one. */
    void printRatios() const
    {
        std::printf ("\n%-34s %10s %10s %8s  %s\n", "subject / peer (medians)", "ns/frame", "peer", "ratio", "spread (quartiles)");
        for (const auto& [subject, peer] : pairs())
        {
            const auto s = perFrame.find (subject);
            const auto p = perFrame.find (peer);
            if (s == perFrame.end() || p == perFrame.end())
                continue;
            const auto sm = quantile (s->second, 0.5), pm = quantile (p->second, 0.5);
            const auto low = quantile (s->second, 0.25) / quantile (p->second, 0.75);
            const auto high = quantile (s->second, 0.75) / quantile (p->second, 0.25);
            std::printf ("%-34s %10.2f %10.2f %8.3f  %.3f .. %.3f  (%zu x %zu runs)\n", subject.c_str(), sm, pm, sm / pm, low, high, s->second.size(), p->second.size());
        }
    }

private:
    std::map<std::string, std::vector<double>> perFrame;
};
} // namespace

juce::AudioBuffer<float> programme()
{
    const auto length = (int) (2 * sampleRate);
    juce::AudioBuffer<float> buffer (2, length);
    juce::Random random (42);
    const double notes[] = { 110.0, 164.8, 220.0, 277.2, 329.6 };
    for (int i = 0; i < length; ++i)
    {
        const auto t = i / sampleRate;
        // Four swells a second, from about -40 dBFS to about -3 dBFS.
        const auto envelope = 0.01 + 0.7 * std::pow (0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 4.0 * t), 2.0);
        for (int c = 0; c < 2; ++c)
        {
            auto v = 0.0;
            for (size_t k = 0; k < std::size (notes); ++k)
                v += std::sin (2.0 * juce::MathConstants<double>::pi * notes[k] * (1.0 + 0.002 * c) * t + (double) k) / 5.0;
            v += 0.05 * (random.nextDouble() - 0.5);
            buffer.setSample (c, i, (float) (envelope * v * (c == 0 ? 1.0 : 0.8)));
        }
    }
    return buffer;
}

void nextBlock (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& block, int& position)
{
    const auto n = block.getNumSamples();
    if (position + n > source.getNumSamples())
        position = 0;
    for (int c = 0; c < block.getNumChannels(); ++c)
        block.copyFrom (c, 0, source, c, position, n);
    position += n;
}

void reportPerFrame (benchmark::State& state, std::int64_t frames)
{
    state.SetItemsProcessed (frames);
    // Seconds of processor time per frame; the console shows it with its unit prefix.
    state.counters["ns_per_frame"] = benchmark::Counter ((double) frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void compareWithPeer (const std::string& subject, const std::string& peer)
{
    pairs().emplace_back (subject, peer);
}
} // namespace ob::bench

int main (int argc, char** argv)
{
    // A plain run repeats every benchmark in a random order, so that a change of machine load
    // falls on both halves of a ratio alike. Flags given on the command line come later and win.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i)
    {
        // --widest=avx2 or --widest=sse4 keeps the engine's vector passes to that instruction
        // set, to show the figures of a processor without the wider ones.
        const std::string arg = argv[i];
        if (arg == "--widest=avx2")
            hwy::DisableTargets (HWY_AVX3 | HWY_AVX3_DL);
        else if (arg == "--widest=sse4")
            hwy::DisableTargets (HWY_AVX3 | HWY_AVX3_DL | HWY_AVX2);
        else
            args.push_back (argv[i]);
    }
    char repetitions[] = "--benchmark_repetitions=15";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    char minTime[] = "--benchmark_min_time=0.1";
    args.insert (args.begin() + 1, { repetitions, interleaving, minTime });
    auto count = (int) args.size();
    benchmark::Initialize (&count, args.data());
    if (benchmark::ReportUnrecognizedArguments (count, args.data()))
        return 1;
    ob::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
