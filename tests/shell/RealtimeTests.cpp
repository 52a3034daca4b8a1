/*
 * Holds the shell to the rule for the audio thread: a block within the prepared size, or a
 * parameter set by the host, neither allocates memory nor takes a blocking lock. Each test opens
 * two scoped watches around the call under test and reads their counts before they close, with
 * noise and automation prepared outside that span. The first test shows that the watches do count,
 * which the others rely on.
 */
#include "LockWatch.h"
#include "ShellTestSupport.h"

#include "../support/AllocationCounter.h"

#include <limits>
#include <mutex>

namespace ob::test
{
namespace
{
/** What one audio call did that the audio thread must not. */
struct AudioCallRecord
{
    int allocations = 0;
    int locks = 0;
};

AudioCallRecord watchedBlock (ShellProcessor& shell, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const LockWatch locks;
    const AllocationCounter allocations;
    shell.processBlock (buffer, midi);
    return { allocations.count(), locks.count() };
}

// Fills each channel with uniform noise. nextFloat gives 0 up to but not including 1, so a draw of
// 0.75 at level 0.1 becomes (1.5 - 1) * 0.1 = 0.05.
void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float level)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * level);
}

/** A play head that reports a running transport, as most hosts do. */
PlayHeadStub runningTransport()
{
    PlayHeadStub playHead;
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (128.0);
    info.setIsPlaying (true);
    info.setPpqPosition (8.0);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 3, 4 });
    playHead.position = info;
    return playHead;
}
} // namespace

TEST (RealtimeWatch, SeesLocksAndAllocationsWhenTheyHappen)
{
    // Without this the tests below could pass because the watches see nothing.
    std::mutex m;
    const LockWatch locks;
    const AllocationCounter allocations;
    {
        const std::lock_guard<std::mutex> guard (m);
    }
    {
        const juce::CriticalSection section;
        const juce::ScopedLock lock (section);
    }
    auto p = std::make_unique<int> (1);
    // One call from std::mutex and one from the CriticalSection; the unlocks at the end of both
    // scopes are not counted.
    EXPECT_EQ (locks.count(), 2);
    EXPECT_GE (allocations.count(), 1);

    juce::HeapBlock<char> block (100);
    juce::AudioBuffer<float> buffer (2, 100);
    // HeapBlock and AudioBuffer take their memory from malloc, not operator new, so the two extra
    // counts show that this route is watched as well.
    EXPECT_GE (allocations.count(), 3);
}

TEST (Realtime, ProcessBlockNeitherAllocatesNorLocksAtAnyRateAndBlockSize)
{
    const double rates[] { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    // No size exceeds the 4096 given to prepareToPlay, since a longer block may allocate. The odd
    // sizes and 129, one past 128, leave remainders in any work done in even chunks.
    const int blockSizes[] { 1, 2, 31, 64, 128, 129, 500, 1024, 4096 };
    juce::Random random (17);

    for (const auto rate : rates)
    {
        ShellProcessor shell;
        auto playHead = runningTransport();
        shell.setPlayHead (&playHead);
        shell.prepareToPlay (rate, 4096);
        juce::MidiBuffer midi;

        for (const auto n : blockSizes)
        {
            juce::AudioBuffer<float> buffer (2, n);

            for (int b = 0; b < 24; ++b)
            {
                // Automation between blocks, as a host would deliver it.
                if (b == 8)
                    setRawValue (shell, "thr", -40.0f);

                // Calls 12 to 15 run bypassed, so each block size covers entering, staying in and
                // leaving the bypass.
                if (b == 12)
                    setRawValue (shell, "bypass", 1.0f);

                if (b == 16)
                    setRawValue (shell, "bypass", 0.0f);

                fillNoise (buffer, random, b % 3 == 0 ? 1.0f : 0.1f);
                const auto record = watchedBlock (shell, buffer, midi);
                ASSERT_EQ (record.allocations, 0) << rate << " Hz, block " << n << ", call " << b;
                ASSERT_EQ (record.locks, 0) << rate << " Hz, block " << n << ", call " << b;
            }

            // The same shell serves the next block size, which must start from the threshold it
            // had before call 8. The bypass is already off again.
            setRawValue (shell, "thr", -18.0f);
        }

        // The play head is declared after the shell and is destroyed first, so the shell must let
        // go of the pointer here.
        shell.setPlayHead (nullptr);
    }
}

TEST (Realtime, AHostsNaNIsReplacedWithoutLocksOrAllocations)
{
    // A host may set a value on the audio thread, where each parameter stores its default in
    // place of a NaN.
    ShellProcessor shell;

    for (auto* parameter : shell.getParameters())
    {
        SCOPED_TRACE (parameter->getName (100).toStdString());
        // The counts are copied out of the watched scope because the expectations and the trace
        // may allocate themselves.
        int allocations = 0, locks = 0;
        {
            const LockWatch lockWatch;
            const AllocationCounter allocationCounter;
            parameter->setValue (std::numeric_limits<float>::quiet_NaN());
            allocations = allocationCounter.count();
            locks = lockWatch.count();
        }
        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (locks, 0);
        // NaN equals nothing, itself included, so this equality also proves that no NaN was
        // stored.
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue());
    }
}

TEST (Realtime, PreparedForTheExactBlockSizeAndMonoLayouts)
{
    const std::pair<juce::AudioChannelSet, juce::AudioChannelSet> layouts[] {
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono() },
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
    };
    juce::Random random (23);

    for (const auto& [in, out] : layouts)
    {
        // The size is both the prepared maximum and the block's length, so scratch memory that is
        // one sample short would have to grow.
        for (const auto n : { 1, 16, 480, 4096 })
        {
            ShellProcessor shell;
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (in);
            layout.outputBuses.add (out);
            ASSERT_TRUE (shell.setBusesLayout (layout));
            shell.prepareToPlay (96000.0, n);

            // processBlock works in place, so the buffer needs the larger channel count. In these
            // layouts that is the output's: mono to stereo takes two channels.
            juce::AudioBuffer<float> buffer (out.size(), n);
            juce::MidiBuffer midi;

            for (int b = 0; b < 8; ++b)
            {
                fillNoise (buffer, random, 0.5f);
                const auto record = watchedBlock (shell, buffer, midi);
                ASSERT_EQ (record.allocations, 0) << in.getDescription() << " to " << out.getDescription() << ", block " << n;
                ASSERT_EQ (record.locks, 0) << in.getDescription() << " to " << out.getDescription() << ", block " << n;
            }
        }
    }
}

TEST (Realtime, ABlockLongerThanPreparedGrowsTheScratchOnceOnly)
{
    ShellProcessor shell;
    shell.prepareToPlay (48000.0, 64);
    juce::MidiBuffer midi;
    juce::Random random (29);

    juce::AudioBuffer<float> longer (2, 2048);
    fillNoise (longer, random, 0.5f);
    // 2048 samples against 64 prepared must allocate here. The larger scratch is then kept, so the
    // calls below find room.
    EXPECT_GT (watchedBlock (shell, longer, midi).allocations, 0);

    for (int b = 0; b < 8; ++b)
    {
        fillNoise (longer, random, 0.5f);
        const auto record = watchedBlock (shell, longer, midi);
        EXPECT_EQ (record.allocations, 0) << "call " << b;
        EXPECT_EQ (record.locks, 0) << "call " << b;
    }
}
} // namespace ob::test
