/*
 * Checks the meter data that the engine gathers while processing and hands out through publish().
 * Audio run through a Rig fills frames with peaks, the deepest gain and a length in samples;
 * publish() moves the waiting frames into the post array. Reading therefore consumes: a test that
 * wants to look at frames twice has to keep the returned array.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

namespace ruva::test
{
namespace
{
// Returns an empty array when publish() sets no post. Pass an object to read the other properties
// too, such as live and sr. The local one lives on the stack and must not be wrapped in a
// juce::var, whose reference counting would try to delete it.
juce::Array<juce::var> publishedFrames (Engine& engine, juce::DynamicObject* into = nullptr)
{
    juce::DynamicObject data;
    engine.publish (into != nullptr ? *into : data);
    const auto post = (into != nullptr ? *into : data).getProperty ("post");
    return post.isArray() ? *post.getArray() : juce::Array<juce::var> {};
}

std::vector<int> spans (const juce::Array<juce::var>& frames)
{
    std::vector<int> result;
    for (const auto& f : frames)
        result.push_back ((int) f.getProperty ("span", {}));
    return result;
}

// With no frame waiting, post is left out altogether instead of being an empty array, and sr has a
// value even before prepare().
TEST (MeterFrames, BeforeAnyAudioNothingIsLive)
{
    Engine engine;
    juce::DynamicObject data;
    engine.publish (data);
    EXPECT_EQ (data.getProperties().size(), 2);
    EXPECT_FALSE ((bool) data.getProperty ("live"));
    EXPECT_EQ ((double) data.getProperty ("sr"), 48000.0);
    EXPECT_FALSE (data.hasProperty ("post"));
}

// A call is cut into sub-blocks of at most 128 samples, and a frame closes with the sub-block that
// brings it to 256 or more. Calls of 200 and 200 run as 128 + 72 + 128 + 72: the third makes 328
// and closes the frame, the last 72 wait.
TEST (MeterFrames, FramesCoverSubBlocksOfAtLeast256Samples)
{
    struct Row
    {
        const char* what;
        std::vector<int> blocks;
        std::vector<int> expectedSpans;
    };
    const Row rows[] = {
        { "300 samples: 128 + 128, then 44 wait", { 300 }, { 256 } },
        { "three blocks of 100", { 100, 100, 100 }, { 300 } },
        { "four blocks of 100", { 100, 100, 100, 100 }, { 300 } },
        { "one long block", { 1024 }, { 256, 256, 256, 256 } },
        { "single samples", std::vector<int> (300, 1), { 256 } },
        { "200 + 200: 128 + 72, then 128", { 200, 200 }, { 328 } },
    };
    for (const auto& row : rows)
    {
        Rig rig;
        for (const auto n : row.blocks)
            rig.runConstant (0.1f, n, n);
        EXPECT_EQ (spans (publishedFrames (*rig.engine)), row.expectedSpans) << row.what;
    }
}

TEST (MeterFrames, PublishHandsEachFrameOnceOldestFirst)
{
    Rig rig;
    rig.runConstant (0.1f, 256 * 3, 256);
    juce::DynamicObject data;
    const auto frames = publishedFrames (*rig.engine, &data);
    ASSERT_EQ (frames.size(), 3);
    EXPECT_TRUE ((bool) data.getProperty ("live"));

    const auto& f = frames.getFirst();
    const juce::StringArray keys { "type", "inPk", "outPk", "gr", "span", "latency", "load", "overruns" };
    const auto* object = f.getDynamicObject();
    ASSERT_NE (object, nullptr);
    ASSERT_EQ (object->getProperties().size(), keys.size());
    // Names are compared by position, so the order in which the engine sets them counts as well.
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ (object->getProperties().getName (i).toString(), keys[i]);
    EXPECT_EQ (f.getProperty ("type", {}).toString(), "meter");
    EXPECT_EQ ((int) f.getProperty ("overruns", {}), 0);
    EXPECT_EQ ((int) f.getProperty ("latency", {}), 0);
    EXPECT_FLOAT_EQ ((float) f.getProperty ("inPk", {}), 0.1f);
    EXPECT_TRUE (f.getProperty ("span", {}).isInt());

    // Without audio since the last publish(), there are neither frames nor a live flag.
    juce::DynamicObject again;
    EXPECT_TRUE (publishedFrames (*rig.engine, &again).isEmpty());
    EXPECT_FALSE (again.hasProperty ("post"));
    EXPECT_FALSE ((bool) again.getProperty ("live"));

    // One call in between is live even without a frame.
    rig.runConstant (0.1f, 10, 10);
    juce::DynamicObject third;
    publishedFrames (*rig.engine, &third);
    EXPECT_TRUE ((bool) third.getProperty ("live"));
}

// Of the 60 frames the oldest 12 are lost, so the first one left is number 13 with a peak of 0.13.
// The lost ones do not turn up in a later publish() either.
TEST (MeterFrames, AReaderThatFellBehindGetsTheNewest48)
{
    Rig rig;
    // Frames of rising level so that their order shows.
    for (int i = 1; i <= 60; ++i)
        rig.runConstant ((float) i / 100.0f, 256, 256);
    const auto frames = publishedFrames (*rig.engine);
    ASSERT_EQ (frames.size(), 48);
    EXPECT_FLOAT_EQ ((float) frames.getFirst().getProperty ("inPk", {}), 0.13f);
    EXPECT_FLOAT_EQ ((float) frames.getLast().getProperty ("inPk", {}), 0.60f);
    EXPECT_TRUE (publishedFrames (*rig.engine).isEmpty());
}

TEST (MeterFrames, FrameCarriesPeaksAndTheDeepestGain)
{
    // With a hard knee full scale settles at -12 dB, and the very short attack gets the gain there
    // well within one frame.
    Rig rig (48000.0, Params {}.set (autoGain, 0.0f).set (knee, 0.0f).set (att, 0.05f));
    rig.runConstant (0.001f, 256, 256);
    auto x = square (1.0f, 256);
    // A negative spike shows that inPk is a magnitude: it must read 2, not 1.
    x[7] = -2.0f;
    rig.run (x, nullptr, 256);
    const auto frames = publishedFrames (*rig.engine);
    ASSERT_EQ (frames.size(), 2);
    EXPECT_EQ ((double) frames[0].getProperty ("gr", {}), 0.0) << "no reduction";
    EXPECT_FLOAT_EQ ((float) frames[1].getProperty ("inPk", {}), 2.0f);
    EXPECT_LT ((double) frames[1].getProperty ("gr", {}), -11.0);
    EXPECT_LT ((double) frames[1].getProperty ("outPk", {}), 1.0);
}

// Frames gathered before prepare() can still be read after it, though sr already shows the new
// rate.
TEST (MeterFrames, RingSurvivesPrepare)
{
    Rig rig;
    rig.runConstant (0.1f, 512, 512);
    rig.engine->prepare (96000.0, 512, 2);
    juce::DynamicObject data;
    EXPECT_EQ (publishedFrames (*rig.engine, &data).size(), 2);
    EXPECT_EQ ((double) data.getProperty ("sr"), 96000.0);
}
} // namespace
} // namespace ruva::test
