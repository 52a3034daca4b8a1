/*
 * Counts memory allocations while the engine processes audio and requires none, across sample
 * rates, block sizes and models. Everything that may allocate, such as preparing the engine,
 * creating the buffer and sending the listen message, is done before the counter is created.
 * Within the counted loop the settings change at fixed points, so each combination also meets a
 * model switch and an invalid threshold.
 */
#include "EngineTestSupport.h"

#include <support/AllocationCounter.h>

#include <gtest/gtest.h>

#include <limits>

namespace ruva::test
{
namespace
{
// Everything the audio thread may meet in the ordinary course: every model, lookahead,
// side-chain filter, listen, glides, path switches with their warm-up, and a numeric fault
// with its recovery.
TEST (Realtime, ProcessRequestsNoMemory)
{
    const double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 };
    // 128 and 129 lie on either side of one full sub-block of the plain version.
    const int blockSizes[] = { 1, 7, 128, 129, 1000, 8192 };

    for (const auto rate : rates)
    {
        for (const auto blockSize : blockSizes)
        {
            for (int m = 0; m < numModels; ++m)
            {
                Engine engine;
                engine.prepare (rate, blockSize, 2);
                auto params = Params {}.set (model, (float) m).set (look, 2.0f).set (scf, 120.0f).set (autoRel, 1.0f);

                juce::AudioBuffer<float> buffer (2, blockSize);
                const auto fill = [&] (float level)
                {
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < blockSize; ++i)
                            buffer.setSample (c, i, level * std::sin (0.05f * (float) i + (float) c));
                };

                // The listen switch arrives on the message thread, which may allocate.
                auto listen = std::make_unique<juce::DynamicObject>();
                listen->setProperty ("type", "set");
                listen->setProperty ("k", "listen");
                listen->setProperty ("v", m % 2 == 0);
                engine.onMessage (juce::var (listen.release()));

                // At least three blocks are needed for the events below. With 8192 samples the
                // switch and the NaN both fall in block 1 and the valid threshold returns in block
                // 2; with 1000 samples there are four blocks.
                const auto total = std::max (4096 / blockSize, 3);
                ob::test::AllocationCounter counter;
                for (int b = 0; b < total; ++b)
                {
                    if (b == total / 3)
                    {
                        params.set (model, (float) ((m + 1) % numModels)).set (look, 5.0f).set (mix, 70.0f).set (out, -3.0f);
                    }
                    // The bad threshold lasts for one block, so the blocks after it run the
                    // recovery under the counter too.
                    if (b == total / 2)
                        params.set (thr, std::numeric_limits<float>::quiet_NaN());
                    if (b == total / 2 + 1)
                        params.set (thr, -30.0f);
                    // Loud and quiet blocks take turns, so that both attack and release are at
                    // work.
                    fill (b % 2 == 0 ? 0.9f : 0.05f);
                    engine.process (buffer, params.data(), nullptr);
                }
                EXPECT_EQ (counter.count(), 0) << "model " << m << ", " << blockSize << " samples at " << rate << " Hz";
            }
        }
    }
}
} // namespace
} // namespace ruva::test
