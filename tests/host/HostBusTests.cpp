#include "HostFixture.h"

namespace ob::test
{
namespace
{
using Set = juce::AudioChannelSet;

struct LayoutRow
{
    const char* what;
    Set in;
    Set out;
    bool accepted;
};

// A VST3 host may switch buses off whenever it likes (the wrapper then keeps the last layout
// it accepted), so disabled main buses are refused by the processor but not visible here.
const LayoutRow layoutRows[] {
    { "stereo to stereo", Set::stereo(), Set::stereo(), true },
    { "mono to mono", Set::mono(), Set::mono(), true },
    { "mono to stereo", Set::mono(), Set::stereo(), true },
    { "stereo to mono", Set::stereo(), Set::mono(), false },
    { "5.1 to 5.1", Set::create5point1(), Set::create5point1(), false },
    { "stereo to 5.1", Set::stereo(), Set::create5point1(), false },
    { "LCR to LCR", Set::createLCR(), Set::createLCR(), false },
};
} // namespace

TEST (HostBuses, AcceptStereoMonoAndMonoToStereoAndRefuseTheRest)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    for (const auto& row : layoutRows)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (row.in);
        layout.outputBuses.add (row.out);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), row.accepted) << row.what;
    }

    // Asking changed nothing: the plug-in still runs stereo to stereo.
    EXPECT_EQ (plugin->getChannelLayoutOfBus (true, 0), Set::stereo());
    EXPECT_EQ (plugin->getChannelLayoutOfBus (false, 0), Set::stereo());
}

TEST (HostBuses, TakeAnAcceptedLayout)
{
    for (const auto& row : layoutRows)
    {
        if (! row.accepted)
            continue;

        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (row.in);
        layout.outputBuses.add (row.out);
        ASSERT_TRUE (plugin->setBusesLayout (layout)) << row.what;
        EXPECT_EQ (plugin->getChannelLayoutOfBus (true, 0), row.in) << row.what;
        EXPECT_EQ (plugin->getChannelLayoutOfBus (false, 0), row.out) << row.what;
    }
}

TEST (HostBuses, ReportNoLatencyAndNoTail)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    plugin->releaseResources();

    plugin->prepareToPlay (192000.0, 64);
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    plugin->releaseResources();
}
} // namespace ob::test
