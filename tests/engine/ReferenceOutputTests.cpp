#include "EngineTestSupport.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>
#include <cstring>
#include <fstream>

namespace ruva::test
{
namespace
{
// The engine's output for a fixed programme, recorded once and kept with the tests: faster
// code must give the same audio.
constexpr const char* referencePath = RUVA_ENGINE_REFERENCE_FILE;
constexpr int length = 12288;
constexpr int modelStretch = 2048;
constexpr int blockSize = 300;

/** A stereo programme of tones, bursts and noise from a fixed generator of our own, so that
        the samples do not depend on the standard library's distributions. */
std::vector<float> programme()
{
    std::vector<float> x ((size_t) length * 2);
    std::uint32_t state = 12345u;
    const auto noise = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return (float) ((double) (state >> 8) / 8388608.0 - 1.0);
    };
    for (int i = 0; i < length; ++i)
    {
        const auto t = i / 48000.0;
        const auto swell = 0.02 + 0.9 * std::pow (std::sin (6.283185307179586 * 6.0 * t), 2.0);
        const auto burst = (i / 700) % 3 == 0 ? 1.0 : 0.15;
        for (int c = 0; c < 2; ++c)
        {
            const auto tone = std::sin (6.283185307179586 * (180.0 + 40.0 * c) * t) + 0.3 * std::sin (6.283185307179586 * 2500.0 * t);
            x[(size_t) (2 * i + c)] = (float) (swell * burst * (c == 0 ? 0.8 : 0.5) * tone) + 0.01f * noise();
        }
    }
    return x;
}

/** Every model in turn, each switch a crossfade, with lookahead, link 50, the side-chain
        filter, auto release, part wet, and a stretch of bypass. */
std::vector<float> render()
{
    auto x = programme();
    Engine engine;
    engine.prepare (48000.0, blockSize, 2);
    auto p = Params {}.set (thr, -24.0f).set (ratio, 4.0f).set (att, 1.0f).set (rel, 30.0f).set (knee, 6.0f).set (look, 1.0f).set (scf, 120.0f).set (link, 50.0f).set (mix, 90.0f).set (autoRel, 1.0f);
    const float models[] = { 0, 1, 2, 3, 4, 0 };
    std::vector<float> l (blockSize), r (blockSize);
    for (int off = 0; off < length; off += blockSize)
    {
        const auto n = std::min (blockSize, length - off);
        p.set (model, models[off / modelStretch]);
        p.set (bypass, off >= 5000 && off < 6500 ? 1.0f : 0.0f);
        for (int i = 0; i < n; ++i)
        {
            l[(size_t) i] = x[(size_t) (2 * (off + i))];
            r[(size_t) i] = x[(size_t) (2 * (off + i) + 1)];
        }
        float* channels[] = { l.data(), r.data() };
        juce::AudioBuffer<float> view (channels, 2, n);
        engine.process (view, p.data(), nullptr);
        for (int i = 0; i < n; ++i)
        {
            x[(size_t) (2 * (off + i))] = l[(size_t) i];
            x[(size_t) (2 * (off + i) + 1)] = r[(size_t) i];
        }
    }
    return x;
}

// Interleaved left, right as little-endian 32-bit floats.
std::vector<float> readReference()
{
    std::ifstream file (referencePath, std::ios::binary);
    std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    std::vector<float> values (bytes.size() / 4);
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto word = (std::uint32_t) bytes[4 * i] | (std::uint32_t) bytes[4 * i + 1] << 8 | (std::uint32_t) bytes[4 * i + 2] << 16 | (std::uint32_t) bytes[4 * i + 3] << 24;
        std::memcpy (&values[i], &word, 4);
    }
    return values;
}

void expectRecorded (const std::vector<float>& y, const std::string& where)
{
    const auto expected = readReference();
    ASSERT_EQ (expected.size(), (size_t) length * 2) << referencePath;
    ASSERT_EQ (y.size(), expected.size());
    auto worst = 0.0;
    for (size_t i = 0; i < y.size(); ++i)
    {
        const auto d = std::abs ((double) y[i] - expected[i]);
        worst = std::max (worst, d);
        ASSERT_LE (d, 1e-6) << where << ": sample " << i / 2 << (i % 2 == 0 ? " left" : " right") << " (model " << i / 2 / modelStretch << ")";
    }
    std::cout << where << ": largest difference from the recording: " << worst << "\n";
}

TEST (ReferenceOutput, EveryModelRendersWhatTheRecordedEngineRendered)
{
    expectRecorded (render(), "widest vectors");
}

// The engine picks its vector width when it is prepared; each width the build carries must
// give the same audio, the plain fallback of a processor without vector units included.
TEST (ReferenceOutput, EveryVectorWidthRendersTheSame)
{
    struct Restore
    {
        ~Restore() { hwy::SetSupportedTargetsForTest (0); }
    } restore;
    for (const auto target : hwy::SupportedAndGeneratedTargets())
    {
        hwy::SetSupportedTargetsForTest (target);
        expectRecorded (render(), hwy::TargetName (target));
    }
}

// Run by hand (--gtest_also_run_disabled_tests) only to record the file again, and only from
// an engine that is known to be right.
TEST (ReferenceOutput, DISABLED_Record)
{
    const auto y = render();
    std::ofstream file (referencePath, std::ios::binary);
    for (const auto v : y)
    {
        std::uint32_t word;
        std::memcpy (&word, &v, 4);
        const unsigned char bytes[] = { (unsigned char) word, (unsigned char) (word >> 8), (unsigned char) (word >> 16), (unsigned char) (word >> 24) };
        file.write (reinterpret_cast<const char*> (bytes), 4);
    }
    ASSERT_TRUE (file.good());
}
} // namespace
} // namespace ruva::test
