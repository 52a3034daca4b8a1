/*
 * These tests load the built plug-in through JUCE's VST3 hosting and check its parameters from the
 * host's side. One table of expected values, in the plug-in's parameter order, is shared by the
 * listing test and the NaN test, and the rows of the two text tests point into the same order by
 * index. Each test gets its own plug-in instance from the fixture. The NaN test also needs an
 * order: write the bad values, listen, process a block, run the message loop, then compare.
 */
#include "HostFixture.h"

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace ob::test
{
namespace
{
struct ExpectedParameter
{
    const char* id;
    const char* name;
    const char* label;
    double defaultProportion;
    const char* defaultText;
    int numSteps; // JUCE's count for a continuous parameter, 2 for a toggle
};

// Position of the default on a logarithmic range: 10 ms within 0.05 to 250 ms is ln 200 / ln 5000,
// about 0.622. Release, 120 ms within 10 to 2500 ms, is ln 12 / ln 250, about 0.450.
const double attackDefault = std::log (10.0 / 0.05) / std::log (250.0 / 0.05);
const double releaseDefault = std::log (120.0 / 10.0) / std::log (2500.0 / 10.0);

// A row's position is its parameter's index, so reordering rows breaks the tests. Linear defaults
// are proportions too: Threshold's 0.7 is -60 + 0.7 * 60 = -18 dB, and Ratio's 2/19 is (3 - 1) /
// (20 - 1).
const ExpectedParameter expectedParameters[] {
    { "thr", "Threshold", "dB", 0.7, "-18.0", juce::AudioProcessor::getDefaultNumParameterSteps() },
    { "ratio", "Ratio", "", 2.0 / 19.0, "3.00", juce::AudioProcessor::getDefaultNumParameterSteps() },
    { "att", "Attack", "ms", attackDefault, "10.0", juce::AudioProcessor::getDefaultNumParameterSteps() },
    { "rel", "Release", "ms", releaseDefault, "120", juce::AudioProcessor::getDefaultNumParameterSteps() },
    { "out", "Output", "dB", 0.5, "0.00", juce::AudioProcessor::getDefaultNumParameterSteps() },
    { "bypass", "Bypass", "", 0.0, "Off", 2 },
};

juce::String hostedId (const char* id)
{
    // JUCE's VST3 wrapper derives each parameter's VST3 id from its string id.
    return juce::String (juce::VST3ClientExtensions::convertJuceParameterId (id, true));
}
} // namespace

class HostParameters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh instance for every test, so values start at their defaults. A fatal failure here
        // keeps the test body from running with a null plug-in.
        plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
    }

    // The index must be below the parameter count, as the result is dereferenced unchecked.
    juce::AudioProcessorParameter& parameter (int index) { return *plugin->getParameters()[index]; }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_F (HostParameters, AreTheSixInOrderWithIdsNamesLabelsAndDefaults)
{
    // Fatal, because the loop below would otherwise index past the plug-in's parameters.
    ASSERT_EQ (plugin->getParameters().size(), (int) std::size (expectedParameters));

    for (int i = 0; i < (int) std::size (expectedParameters); ++i)
    {
        const auto& e = expectedParameters[i];
        SCOPED_TRACE (e.id);
        auto& p = parameter (i);

        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&p);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), hostedId (e.id));
        EXPECT_EQ (p.getName (100), e.name);
        EXPECT_EQ (p.getLabel(), e.label);
        EXPECT_NEAR (p.getDefaultValue(), e.defaultProportion, 1.0e-6);
        EXPECT_NEAR (p.getValue(), e.defaultProportion, 1.0e-6);
        EXPECT_EQ (p.getText (p.getDefaultValue(), 100), e.defaultText);
        EXPECT_EQ (p.getNumSteps(), e.numSteps);
        EXPECT_TRUE (p.isAutomatable());
    }
}

TEST_F (HostParameters, ShowValuesAsTheirTextsWithoutTheUnit)
{
    struct Row
    {
        int index;
        float proportion;
        const char* text;
    };

    const Row rows[] {
        { 0, 0.0f, "-60.0" },
        { 0, 1.0f, "0.00" },
        { 0, 0.8f, "-12.0" },
        { 1, 1.0f, "20.0" },
        { 2, 0.0f, "0.05" },
        { 2, 1.0f, "250" },
        { 3, 0.0f, "10.0" },
        { 3, 1.0f, "2500" },
        { 4, 0.0f, "-24.0" },
        { 4, 0.75f, "12.0" },
        { 5, 1.0f, "On" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (parameter (row.index).getText (row.proportion, 100), row.text)
            << "parameter " << row.index << " at proportion " << row.proportion;
}

TEST_F (HostParameters, ReadTypedTextIntoProportions)
{
    struct Row
    {
        int index;
        const char* text;
        double proportion;
    };

    // Out-of-range numbers clamp to the nearest end (-100 dB gives 0, 300 ms gives 1) and text
    // without a number gives 0. Suffixes scale: "0.5 s" is 500 ms, so ln (500 / 10) / ln 250,
    // about 0.709, and "1k" is 1000 ms.
    const Row rows[] {
        { 0, "-12", 0.8 },
        { 0, "-12 dB", 0.8 },
        { 0, "-100", 0.0 },
        { 1, "20", 1.0 },
        { 2, "300", 1.0 },
        { 2, "10", attackDefault },
        { 3, "0.5 s", std::log (50.0) / std::log (250.0) },
        { 3, "1k", std::log (100.0) / std::log (250.0) },
        { 3, "abc", 0.0 },
        { 4, "6", 0.625 },
    };

    for (const auto& row : rows)
        EXPECT_NEAR (parameter (row.index).getValueForText (row.text), row.proportion, 1.0e-5)
            << "parameter " << row.index << " reading '" << row.text << "'";
}

TEST_F (HostParameters, ANaNFromTheHostIsHeldAndReadBackAsTheDefault)
{
    plugin->prepareToPlay (48000.0, 512);
    const auto count = (int) std::size (expectedParameters);

    for (int i = 0; i < count; ++i)
    {
        // 0.9 differs from every default, so a default read at the end cannot be a value that
        // simply never moved.
        parameter (i).setValueNotifyingHost (0.9f);
        parameter (i).setValue (std::numeric_limits<float>::quiet_NaN());
    }

    /** What the plug-in tells the host of each parameter from here on. */
    struct Heard final : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int index, float value) override { values[(size_t) index].push_back (value); }
        void parameterGestureChanged (int, bool) override {}
        std::array<std::vector<float>, std::size (expectedParameters)> values;
    } heard;

    // Added after the writes above, so only later changes are recorded and the count of one below
    // holds.
    for (int i = 0; i < count; ++i)
        parameter (i).addListener (&heard);

    // The block hands the values to the processor; the plug-in's timer then tells the host what
    // its parameters took in place of NaN.
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);

    const auto allFinite = [this, count]
    {
        for (int i = 0; i < count; ++i)
            if (! std::isfinite (parameter (i).getValue()))
                return false;

        return true;
    };

    // Running out of time is not a failure here: a value still NaN fails the EXPECT_NEAR below,
    // since no comparison with NaN holds.
    runMessagesUntil (allFinite);

    // The XML text begins after an eight-byte header and is read up to its terminating zero.
    const auto state = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (componentState (*plugin).getData()) + 8));
    ASSERT_NE (state, nullptr);

    // The saved state holds values in their own units, not proportions.
    const double defaults[] { -18.0, 3.0, 10.0, 120.0, 0.0, 0.0 };

    // Several more ticks of the plug-in's timer: the host hears each value once.
    const auto until = juce::Time::getMillisecondCounter() + 300;
    runMessagesUntil ([until]
                      { return juce::Time::getMillisecondCounter() >= until; });

    for (int i = 0; i < count; ++i)
    {
        const auto& e = expectedParameters[i];
        SCOPED_TRACE (e.id);
        EXPECT_NEAR (parameter (i).getValue(), e.defaultProportion, 1.0e-6);
        EXPECT_EQ (parameter (i).getText (parameter (i).getValue(), 100), e.defaultText);

        // The state is keyed by the plain string id, not by the hosted id.
        const auto* saved = state->getChildByAttribute ("id", e.id);
        ASSERT_NE (saved, nullptr);
        EXPECT_NEAR (saved->getDoubleAttribute ("value"), defaults[i], 1.0e-4) << saved->getStringAttribute ("value");

        ASSERT_EQ (heard.values[(size_t) i].size(), 1u);
        EXPECT_NEAR (heard.values[(size_t) i][0], e.defaultProportion, 1.0e-6);
    }

    for (int i = 0; i < count; ++i)
        parameter (i).removeListener (&heard);
}
} // namespace ob::test
