/*
 * Renders the same random audio through the engine and the plain compressor, and fails where
 * samples, latency or meter frames differ. A seed fixes a whole scenario: one generator yields the
 * settings, block lengths and audio in turn, so a seed named in a failure can be replayed. Listen
 * switches and repeated preparation are applied to both sides before the block is rendered, since
 * any state changed on one side alone would show as a difference. The test runs all its seeds once
 * for each of two Highway vector targets.
 */
#include "EngineTestSupport.h"
#include "PlainCompressor.h"

#include <gtest/gtest.h>

#include <hwy/targets.h>

#include <cstdint>
#include <random>

namespace ruva::test
{
namespace
{
/** Random programmes and random settings changed between random blocks: silence, steady
        tones, bursts, noise and steps, across every model, lookahead, side-chain corner, link,
        mix, bypass and listen. */
struct Scenario
{
    explicit Scenario (unsigned seed, float loudestDb = 6.0f) : random (seed), loudest (loudestDb) {}

    float uniform (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (random); }
    int between (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); }
    bool chance (double p) { return std::bernoulli_distribution (p) (random); }

    // The draws share one generator with the audio and the block lengths, so adding, removing or
    // reordering a draw here changes everything that follows in each seed's scenario. A setting
    // whose chance fails keeps its value from the call before.
    void randomise (Params& p)
    {
        // Each setting moves now and then, so that slides, glides and switches overlap.
        if (chance (0.3))
            p.set (thr, uniform (-60.0f, 0.0f));
        // A continuous draw would almost never land exactly on 1, so that edge gets its own
        // chance; knee 0, lookahead 0 and the corner at 20 are treated the same way below.
        if (chance (0.3))
            p.set (ratio, chance (0.1) ? 1.0f : uniform (1.0f, 20.0f));
        // Half the draws stop at 5, because a plain draw up to 250 would fall below 5 only about
        // 2% of the time.
        if (chance (0.3))
            p.set (att, uniform (0.05f, chance (0.5) ? 5.0f : 250.0f));
        if (chance (0.3))
            p.set (rel, uniform (10.0f, chance (0.5) ? 200.0f : 2500.0f));
        if (chance (0.2))
            p.set (knee, chance (0.2) ? 0.0f : uniform (0.0f, 24.0f));
        if (chance (0.2))
            p.set (makeup, uniform (-12.0f, 24.0f));
        if (chance (0.2))
            p.set (range, uniform (0.0f, 60.0f));
        if (chance (0.15))
            p.set (look, chance (0.3) ? 0.0f : uniform (0.0f, 20.0f));
        if (chance (0.2))
            p.set (scf, chance (0.3) ? 20.0f : uniform (20.0f, 500.0f));
        if (chance (0.2))
            p.set (link, uniform (0.0f, 100.0f));
        if (chance (0.2))
            p.set (mix, uniform (0.0f, 100.0f));
        if (chance (0.2))
            p.set (out, uniform (-24.0f, 24.0f));
        if (chance (0.15))
            p.set (model, (float) between (0, 4));
        if (chance (0.1))
            p.set (autoGain, chance (0.5) ? 1.0f : 0.0f);
        if (chance (0.1))
            p.set (autoRel, chance (0.5) ? 1.0f : 0.0f);
        // The new value may equal the old one, so bypass flips in about 4% of calls, not 8%.
        if (chance (0.08))
            p.set (bypass, chance (0.5) ? 1.0f : 0.0f);
    }

    void fill (std::vector<float>& x, int channel)
    {
        // Kind, level and frequency are drawn anew for each channel and block, so left and right
        // usually differ and block borders bring jumps in level and waveform.
        const auto kind = between (0, 5);
        const auto level = (float) fromDb (uniform (-70.0f, loudest));
        const auto hz = uniform (20.0f, 12000.0f);
        for (size_t i = 0; i < x.size(); ++i)
        {
            // Position carries the sample count across blocks; the channel number shifts the right
            // side by one radian. The divisor stays 48000 at every rate, so a draw of 1000 sounds
            // at 2000 Hz in a 96 kHz scenario.
            const auto phase = (double) (position + (int) i) * hz / 48000.0 * 6.283185307179586 + channel;
            switch (kind)
            {
                case 0:
                    x[i] = 0.0f;
                    break;
                case 1:
                    x[i] = level * (float) std::sin (phase);
                    break;
                case 2:
                    x[i] = level * uniform (-1.0f, 1.0f);
                    break;
                case 3:
                    x[i] = level;
                    break;
                case 4:
                    // Bursts of 20 samples in every 200, with 40 dB less between them; the count
                    // restarts with each block.
                    x[i] = i % 200 < 20 ? level : level * 0.01f;
                    break;
                default:
                    x[i] = level * (float) std::sin (phase) * (float) (i % 64) / 64.0f;
                    break;
            }
        }
    }

    std::mt19937 random;
    float loudest; // dB
    int position = 0;
};

/** Renders one scenario through the engine and the plain transcription and compares them
    sample by sample and frame by frame; returns the largest difference relative to the
    larger of 1 and the sample's magnitude. */
double compareScenario (unsigned seed, float loudestDb)
{
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    Scenario s (seed, loudestDb);
    // Rate cycles with the seed and every fifth seed is mono: seed 25 runs mono at 48 kHz, seed 26
    // stereo at 96 kHz.
    const auto rate = rates[seed % 3];
    const auto stereo = seed % 5 != 0;
    Engine engine;
    PlainCompressor plain;
    engine.prepare (rate, 1024, 2);
    plain.prepare (rate);
    Params p;
    s.randomise (p);

    const auto total = (int) rate / 2;
    int done = 0, blocks = 0;
    std::size_t framesSeen = 0;
    auto worst = 0.0;
    while (done < total)
    {
        if (s.chance (0.4))
            s.randomise (p);
        if (s.chance (0.03))
        {
            const auto on = s.chance (0.5);
            engine.onMessage (juce::JSON::parse (on ? R"({"type":"set","k":"listen","v":true})" : R"({"type":"set","k":"listen","v":false})"));
            plain.setListen (on);
        }
        if (s.chance (0.01))
        {
            engine.prepare (rate, 1024, 2);
            plain.prepare (rate);
        }
        // One block in five is at most 8 samples long, and the rest reach 700, within the 1024 the
        // engine was prepared for. The last block is cut to end exactly at the total.
        const auto n = std::min (s.chance (0.2) ? s.between (1, 8) : s.between (1, 700), total - done);
        std::vector<float> l ((size_t) n), r ((size_t) n);
        s.fill (l, 0);
        s.fill (r, 1);
        s.position += n;
        // Both sides render in place, so the engine gets its own copies, taken before either has
        // run.
        auto el = l, er = r;
        float* channels[] = { el.data(), er.data() };
        juce::AudioBuffer<float> view (channels, stereo ? 2 : 1, n);
        engine.process (view, p.data(), nullptr);
        plain.process (l.data(), stereo ? r.data() : nullptr, n, p.data());

        for (int i = 0; i < n; ++i)
        {
            // Loud outputs are compared to float precision at their own size.
            const auto relative = [] (float a, float b)
            { return std::abs ((double) a - b) / std::max ({ 1.0, std::abs ((double) a), std::abs ((double) b) }); };
            // At 64 a difference of 0.00003 counts as about 0.0000005 and passes; below 1 the
            // plain difference counts.
            const auto dl = relative (el[(size_t) i], l[(size_t) i]);
            const auto dr = stereo ? relative (er[(size_t) i], r[(size_t) i]) : 0.0;
            worst = std::max ({ worst, dl, dr });
            EXPECT_LE (std::max (dl, dr), 1e-6) << "scenario " << seed << ", block " << blocks << ", sample " << i << ": engine " << el[(size_t) i] << " / " << er[(size_t) i]
                                                << ", plain " << l[(size_t) i] << " / " << r[(size_t) i];
            // Stops at the first mismatch, as state carried forward could make every later sample
            // fail too.
            if (std::max (dl, dr) > 1e-6)
                return worst;
        }
        EXPECT_EQ (engine.latency(), plain.latency()) << "scenario " << seed << ", block " << blocks;

        juce::DynamicObject data;
        engine.publish (data);
        if (const auto* frames = data.getProperty ("post").getArray())
        {
            for (const auto& f : *frames)
            {
                if (framesSeen >= plain.frames().size())
                {
                    ADD_FAILURE() << "scenario " << seed << ": more frames than the plain transcription made";
                    return worst;
                }
                // The index runs through the whole scenario, even across a repeated prepare, so it
                // relies on the plain list keeping its older frames and on each publish handing
                // over only new ones.
                const auto& want = plain.frames()[framesSeen++];
                const auto near = [] (double a, double b)
                { return std::abs (a - b) <= 1e-6 * std::max ({ 1.0, std::abs (a), std::abs (b) }); };
                EXPECT_TRUE (near ((double) f.getProperty ("inPk", {}), want.inPk)) << "scenario " << seed << ", frame " << framesSeen;
                EXPECT_TRUE (near ((double) f.getProperty ("outPk", {}), want.outPk)) << "scenario " << seed << ", frame " << framesSeen;
                EXPECT_NEAR ((double) f.getProperty ("gr", {}), want.gr, 1e-6) << "scenario " << seed << ", frame " << framesSeen;
                EXPECT_EQ ((int) f.getProperty ("span", {}), (int) want.span) << "scenario " << seed << ", frame " << framesSeen;
            }
        }
        done += n;
        ++blocks;
    }
    // Too many frames are caught inside the loop; this catches too few.
    EXPECT_EQ (framesSeen, plain.frames().size()) << "scenario " << seed;
    return worst;
}

TEST (PlainCompressor, EngineAgreesSampleBySampleOverRandomSettingsAndProgrammes)
{
    struct Restore
    {
        // The target override is global to the process, so it is lifted on every way out,
        // including the early return after a failure.
        ~Restore() { hwy::SetSupportedTargetsForTest (0); }
    } restore;

    // The widest vectors this processor has, then the plain fallback of one without vector units.
    const auto targets = hwy::SupportedAndGeneratedTargets();
    // With a single target available both entries are the same and the scenarios simply run twice.
    const std::int64_t widths[] = { targets.front(), targets.back() };

    // Scenarios up to +6 dB, and two up to +42 dB, where the input is held to 64.
    struct Run
    {
        unsigned firstSeed, lastSeed;
        float loudestDb;
    };
    const Run runs[] = { { 1, 24, 6.0f }, { 25, 26, 42.0f } };

    for (const auto width : widths)
    {
        hwy::SetSupportedTargetsForTest (width);
        auto worst = 0.0;
        for (const auto& run : runs)
            for (auto seed = run.firstSeed; seed <= run.lastSeed; ++seed)
                worst = std::max (worst, compareScenario (seed, run.loudestDb));
        std::cout << hwy::TargetName (width) << ": largest difference from the plain transcription: " << worst << "\n";
        if (HasFailure())
            return;
    }
}
} // namespace
} // namespace ruva::test
