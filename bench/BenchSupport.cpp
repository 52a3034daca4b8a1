#include "BenchSupport.h"

#include <cmath>
#include <cstdio>
#include <map>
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

    /** The console report, and the nanoseconds per frame of each benchmark kept for the ratios. */
    class RatioReporter final : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);
            // With repetitions the mean stands for the runs; otherwise the single run.
            for (const auto& run : runs)
            {
                const auto it = run.counters.find ("ns_per_frame");
                if (it == run.counters.end())
                    continue;
                if (run.run_type == Run::RT_Iteration && runs.size() == 1)
                    perFrame[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] = it->second.value * 1e9;
                if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean")
                    perFrame[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] = it->second.value * 1e9;
            }
        }

        void printRatios() const
        {
            std::printf ("\n%-34s %12s %12s %8s\n", "subject / peer", "ns/frame", "peer", "ratio");
            for (const auto& [subject, peer] : pairs())
            {
                const auto s = perFrame.find (subject);
                const auto p = perFrame.find (peer);
                if (s == perFrame.end() || p == perFrame.end())
                    continue;
                std::printf ("%-34s %12.2f %12.2f %8.2f\n", subject.c_str(), s->second, p->second, s->second / p->second);
            }
        }

    private:
        std::map<std::string, double> perFrame;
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
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    ob::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
