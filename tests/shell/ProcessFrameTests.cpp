/*
 * Tests what the shell does around its engine in prepareToPlay, processBlock and timerCallback,
 * with a recording engine in place of the product's own except in the last test. A test usually
 * adjusts the descriptor, sets the spy's latency and raw parameter values, prepares, runs blocks
 * in place and then reads the spy and the shell's published values. The order matters: a latency
 * or bypass value set before the prepare is the starting state, while one set afterwards is a
 * change the shell has to follow.
 */
#include "ShellTestSupport.h"

#include <cmath>
#include <limits>

namespace ob::test
{
namespace
{
using Set = juce::AudioChannelSet;

// Float values, also passed where the host's position takes a double; they stay NaN and infinite
// in the conversion.
constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
constexpr auto inf = std::numeric_limits<float>::infinity();

// Sets the main input and output buses and switches the other inputs off. Called before
// prepareToPlay, so that the engine is prepared for the new channel count.
void setLayout (ShellProcessor& shell, const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);

    // JUCE refuses a layout whose number of buses differs from the processor's, so the unused
    // inputs need an entry too.
    for (int i = 1; i < shell.getBusCount (true); ++i)
        layout.inputBuses.add (Set::disabled());

    layout.outputBuses.add (out);
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
    ASSERT_TRUE (shell.setBusesLayout (layout));
}

// Processes the buffer in place with no MIDI events. A test that needs the input afterwards has to
// copy it first.
void run (ShellProcessor& shell, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    shell.processBlock (buffer, midi);
}

/** A ramp that differs per channel, so that a copy or a delay shows. */
void fillRamp (juce::AudioBuffer<float>& buffer, int start)
{
    // The added 1 keeps the first sample of the stream off zero, so it can be told from silence.
    // With start 0, sample 3 is 0.004 on channel 0 and 0.008 on channel 1.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, (float) (start + i + 1) * 0.001f * (float) (c + 1));
}

// This and the next two are per-sample functions for the spy's outputFor, which make the engine's
// output differ from its input.
float doubled (float x) { return 2.0f * x; }
float notANumber (float) { return nan; }
float half (float x) { return 0.5f * x; }

/** The shell's own bypass crossfade runs only for a product whose engine does not bypass. */
void shellBypasses (ProductDescriptor& d) { d.bypassByEngine = false; }
} // namespace

// The vector is already filled at prepare, since the engine is asked there for the latency that
// belongs to the current values.
TEST (ProcessFrame, PrepareHandsTheEngineRateBlockChannelsAndTheValues)
{
    const SpiedShell shell;
    setRawValue (*shell, "ratio", 4.0f);
    shell->prepareToPlay (44100.0, 256);

    EXPECT_EQ (shell.spy().prepareCount, 1);
    EXPECT_EQ (shell.spy().preparedRate, 44100.0);
    EXPECT_EQ (shell.spy().preparedBlockSize, 256);
    EXPECT_EQ (shell.spy().preparedChannels, 2);
    EXPECT_EQ (shell.spy().latencyForCall.count, 1);
    // Entry 1 of the vector is the ratio.
    EXPECT_NEAR (shell.spy().latencyForCall.values[1], 4.0f, 1.0e-5f);
    EXPECT_TRUE (shell->isPrepared());
    EXPECT_EQ (shell->getLatencySamples(), 0);
}

// The latency is read again on each timer tick, so a change reaches the host without another
// prepare.
TEST (ProcessFrame, ReportsTheLatencyAtPrepareAndFromTheTimer)
{
    const SpiedShell shell;
    shell.spy().setLatency (48);
    shell->prepareToPlay (48000.0, 512);
    EXPECT_EQ (shell->getLatencySamples(), 48);

    shell.spy().setLatency (96);
    shell->timerCallback();
    EXPECT_EQ (shell->getLatencySamples(), 96);
    // One call in total after a prepare and a tick: the prepare itself does not send the values
    // through updateParameters.
    EXPECT_EQ (shell.spy().updateCall.count, 1);
}

// The latency of 10 must stay unreported and the engine untouched until there has been a prepare.
TEST (ProcessFrame, TimerDoesNothingBeforeTheFirstPrepare)
{
    const SpiedShell shell;
    shell.spy().setLatency (10);
    shell->timerCallback();
    EXPECT_EQ (shell.spy().updateCall.count, 0);
    EXPECT_EQ (shell->getLatencySamples(), 0);
}

// A NaN from the host must be replaced on each path that reads the parameters: the block, the
// timer, readParameterValues and the tail query.
TEST (ProcessFrame, EveryVectorCarriesTheDefaultForAHostsNaN)
{
    const SpiedShell shell;
    // Moves both values off their defaults first. Otherwise a shell that ignored the NaN and kept
    // the old value would pass as well.
    setRawValue (*shell, "thr", -30.0f);
    setRawValue (*shell, "out", 6.0f);
    shell->prepareToPlay (48000.0, 64);

    shell->valueTreeState.getParameter ("thr")->setValueNotifyingHost (nan);
    shell->valueTreeState.getParameter ("out")->setValueNotifyingHost (nan);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    run (*shell, buffer);
    shell->timerCallback();

    std::array<float, 6> read {};
    shell->readParameterValues (read.data());

    // Entry 0 must be the default of -18, not the earlier -30, and entry 4 must be 0, not 6. Entry
    // 1 was never touched and shows that its neighbours are left as they were.
    for (const auto* vector : { &shell.spy().processCall.values, &shell.spy().updateCall.values })
    {
        EXPECT_FLOAT_EQ ((*vector)[0], -18.0f);
        EXPECT_FLOAT_EQ ((*vector)[4], 0.0f);
        EXPECT_FLOAT_EQ ((*vector)[1], 3.0f);
    }

    EXPECT_FLOAT_EQ (read[0], -18.0f);
    EXPECT_FLOAT_EQ (read[4], 0.0f);

    // The tail is the engine's, for a vector of the current values.
    shell.spy().tailToReturn = 2.5;
    EXPECT_EQ (shell->getTailLengthSeconds(), 2.5);
    EXPECT_FLOAT_EQ (shell.spy().tailCall.values[0], -18.0f);
}

// An engine that returns NaN throughout must give silence, not a NaN passed on to the host.
TEST (ProcessFrame, HandsTheEngineAViewOfTheBlockAndCleansItsOutput)
{
    const SpiedShell shell;
    shell->prepareToPlay (48000.0, 32);
    shell.spy().outputFor = notANumber;

    juce::AudioBuffer<float> buffer (2, 32);
    fillRamp (buffer, 0);
    run (*shell, buffer);

    EXPECT_EQ (shell.spy().processChannels, 2);
    EXPECT_EQ (shell.spy().processSamples, 32);
    // The side-chain pointers are set even without a side-chain bus, and are then null, so the
    // engine cannot keep using pointers from an earlier block.
    EXPECT_EQ (shell.spy().sidechainCount, 1);
    EXPECT_EQ (shell.spy().sidechainLeft, nullptr);
    EXPECT_EQ (shell.spy().sidechainRight, nullptr);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ (buffer.getSample (c, i), 0.0f);

    // Both meters read the cleaned output. Metering before the cleaning would have let the NaN in.
    EXPECT_EQ (shell->peakLevel.load(), 0.0f);
    EXPECT_EQ (shell->rmsLevel.load(), 0.0f);
}

// The peak is a running maximum that its reader resets; the RMS is simply that of the latest
// block.
TEST (ProcessFrame, MetersHoldThePeakUntilTakenAndReplaceTheRms)
{
    const SpiedShell shell;
    shell->prepareToPlay (48000.0, 4);

    juce::AudioBuffer<float> buffer (2, 4);

    // Channel 0 is negative throughout, so the peak is a magnitude.
    const auto block = [&] (float a, float b)
    {
        for (int i = 0; i < 4; ++i)
        {
            buffer.setSample (0, i, -a);
            buffer.setSample (1, i, b);
        }

        run (*shell, buffer);
    };

    block (0.9f, 0.1f);
    EXPECT_FLOAT_EQ (shell->peakLevel.load(), 0.9f);
    // One mean over the samples of both channels: the square root of 3.28 / 8, about 0.640.
    EXPECT_NEAR (shell->rmsLevel.load(), std::sqrt ((4 * 0.81 + 4 * 0.01) / 8.0), 1.0e-6);

    block (0.2f, 0.2f);
    // The quieter block leaves the peak at 0.9 because nobody has taken it yet, while the RMS
    // drops to 0.2.
    EXPECT_FLOAT_EQ (shell->peakLevel.load(), 0.9f);
    EXPECT_NEAR (shell->rmsLevel.load(), 0.2f, 1.0e-6);

    // Taking the peak means exchanging it with 0, which starts a new maximum; the next block then
    // gives 0.3.
    EXPECT_FLOAT_EQ (shell->peakLevel.exchange (0.0f), 0.9f);
    block (0.3f, 0.25f);
    EXPECT_FLOAT_EQ (shell->peakLevel.load(), 0.3f);
}

// With one input and two outputs, the second channel of the buffer holds no input and must be
// overwritten with the first before the engine runs.
TEST (ProcessFrame, MonoInputReachesBothSidesOfAStereoOutput)
{
    const SpiedShell shell;
    setLayout (*shell, Set::mono(), Set::stereo());
    shell->prepareToPlay (48000.0, 16);
    shell.spy().outputFor = half;

    juce::AudioBuffer<float> buffer (2, 16);
    // Puts twice the first channel's ramp into the second. Sample 5 is 0.006 on the left, so both
    // outputs must be 0.003; without the copy the right one would be 0.006.
    fillRamp (buffer, 0);
    const auto input = buffer.getSample (0, 5);
    run (*shell, buffer);

    EXPECT_EQ (shell.spy().processChannels, 2);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 5), 0.5f * input);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 5), 0.5f * input);
}

TEST (ProcessFrame, MonoToMonoProcessesAndMetersOneChannel)
{
    const SpiedShell shell;
    setLayout (*shell, Set::mono(), Set::mono());
    shell->prepareToPlay (48000.0, 8);
    EXPECT_EQ (shell.spy().preparedChannels, 1);

    juce::AudioBuffer<float> buffer (1, 8);

    for (int i = 0; i < 8; ++i)
        buffer.setSample (0, i, 0.5f);

    run (*shell, buffer);
    EXPECT_EQ (shell.spy().processChannels, 1);
    // The mean is taken over one channel. Counting a silent second one would give about 0.354.
    EXPECT_FLOAT_EQ (shell->rmsLevel.load(), 0.5f);
}

TEST (ProcessFrame, ProcessesOnlyTheMainOutputChannelsOfAWiderBuffer)
{
    // A host buffer with more channels than the main output bus: only ch channels are processed.
    const SpiedShell shell;
    setLayout (*shell, Set::mono(), Set::mono());
    shell->prepareToPlay (48000.0, 8);
    shell.spy().outputFor = doubled;

    juce::AudioBuffer<float> buffer (3, 8);
    fillRamp (buffer, 0);
    // Sample 3 of the third channel is 0.012. It must come back unchanged although the engine
    // doubles what it is given.
    const auto third = buffer.getSample (2, 3);
    run (*shell, buffer);

    EXPECT_EQ (shell.spy().processChannels, 1);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 3), 2.0f * 0.004f);
    EXPECT_FLOAT_EQ (buffer.getSample (2, 3), third);
}

// A block of no samples must not reach the engine at all.
TEST (ProcessFrame, LeavesEmptyBlocksAlone)
{
    const SpiedShell shell;
    shell->prepareToPlay (48000.0, 8);

    juce::AudioBuffer<float> empty (2, 0);
    run (*shell, empty);
    EXPECT_EQ (shell.spy().processCall.count, 0);
}

// A host may send a block longer than it announced. Here 1000 samples arrive after a prepare for
// 16, and the delayed dry signal must still be complete.
TEST (ProcessFrame, GrowsItsScratchForBlocksLongerThanPrepared)
{
    const SpiedShell shell (shellBypasses);
    shell.spy().setLatency (3);
    // Set before the prepare, so the shell starts fully bypassed and there is no fade at the start
    // of the block.
    setRawValue (*shell, "bypass", 1.0f);
    shell->prepareToPlay (48000.0, 16);

    juce::AudioBuffer<float> buffer (2, 1000);
    fillRamp (buffer, 0);
    juce::AudioBuffer<float> input;
    input.makeCopyOf (buffer);
    run (*shell, buffer);

    // Bypassed by the shell: the output is the input delayed by the latency, from sample one.
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (buffer.getSample (c, i), 0.0f);

        // ASSERT stops at the first wrong sample instead of reporting up to 997 of them.
        for (int i = 3; i < 1000; ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i - 3)) << c << ", " << i;
    }
}

// Joins the blocks into one long stream per channel and expects the output to be the input moved
// by 5 samples, wherever the block borders fall.
TEST (ProcessFrame, DryPathDelaysByTheLatencyAcrossBlocksOfAnyLength)
{
    const SpiedShell shell (shellBypasses);
    shell.spy().setLatency (5);
    setRawValue (*shell, "bypass", 1.0f);
    shell->prepareToPlay (48000.0, 64);
    // Engine output leaking into the bypassed signal would damage the ramp and so be noticed.
    shell.spy().outputFor = notANumber;

    std::vector<float> in[2], out[2];
    int position = 0;

    // Covers blocks shorter than the 5-sample delay, equal to it and longer, up to the prepared
    // maximum of 64.
    for (const auto n : { 1, 3, 7, 64, 2, 5, 11, 1, 40 })
    {
        // The ramp differs per channel, so a channel fed from the other's ring shows.
        juce::AudioBuffer<float> buffer (2, n);
        fillRamp (buffer, position);

        // A non-finite input reaches the dry path as 0.
        if (n == 7)
            buffer.setSample (0, 2, inf);

        if (n == 11)
            buffer.setSample (1, 4, nan);

        // Notes the expected dry signal before run overwrites the buffer, with the same
        // replacement by 0 that the shell has to make.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                in[c].push_back (std::isfinite (buffer.getSample (c, i)) ? buffer.getSample (c, i) : 0.0f);

        run (*shell, buffer);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                out[c].push_back (buffer.getSample (c, i));

        position += n;
    }

    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < out[c].size(); ++i)
            EXPECT_EQ (out[c][i], i < 5 ? 0.0f : in[c][i - 5]) << "channel " << c << ", sample " << i;
}

// Separates the two uses of the latency: the reported number follows the engine at once, but the
// length of the dry delay is fixed at prepare.
TEST (ProcessFrame, EachPrepareRestartsTheDryPathAtTheLatencyOfThatPrepare)
{
    const SpiedShell shell (shellBypasses);
    setRawValue (*shell, "bypass", 1.0f);
    shell.spy().setLatency (10);
    shell->prepareToPlay (48000.0, 64);

    /** Runs blocks of these lengths with a running ramp; the output, with the input it came from. */
    int position = 0;
    // Records channel 1 only, whose ramp is twice that of channel 0. The position runs on between
    // calls, so each input sample has its own value and its age can be told from the output.
    const auto runBlocks = [&] (std::initializer_list<int> lengths)
    {
        std::vector<float> in, out;

        for (const auto n : lengths)
        {
            juce::AudioBuffer<float> buffer (2, n);
            fillRamp (buffer, position);

            for (int i = 0; i < n; ++i)
                in.push_back (buffer.getSample (1, i));

            run (*shell, buffer);

            for (int i = 0; i < n; ++i)
                out.push_back (buffer.getSample (1, i));

            position += n;
        }

        return std::pair { in, out };
    };

    // 27 samples leave the ring's write position at 7, beyond the end of a 3-sample ring.
    runBlocks ({ 4, 16, 7 });

    // A latency change between prepares is reported at once, but the dry path keeps the delay
    // of the last prepare, and its ring goes on where it was.
    shell.spy().setLatency (3);
    // The tick updates the reported latency from 10 to 3 and must leave the running delay alone.
    shell->timerCallback();
    EXPECT_EQ (shell->getLatencySamples(), 3);

    const auto first = position;
    const auto outBefore = runBlocks ({ 4, 6 }).second;

    // The first output is input number 17 counted from 0, which is 18 * 0.001 * 2 = 0.036. All ten
    // outputs come from samples sent before the latency changed. The factors are multiplied in the
    // order fillRamp uses, so exact comparison holds.
    for (size_t i = 0; i < outBefore.size(); ++i)
        EXPECT_EQ (outBefore[i], (float) (first + (int) i - 10 + 1) * 0.001f * 2.0f) << "sample " << i;

    // The next prepare starts a fresh 3-sample delay from silence.
    shell->prepareToPlay (48000.0, 64);
    const auto [in, out] = runBlocks ({ 2, 8, 13 });

    // Three zeros first: nothing left in the old 10-sample ring may come out after the prepare.
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ (out[i], i < 3 ? 0.0f : in[i - 3]) << "sample " << i;
}

// A bypass switched after the prepare has to fade, in contrast to one that is already on at the
// prepare.
TEST (ProcessFrame, ShellBypassFadesIn20msAndSettlesExactly)
{
    const SpiedShell shell (shellBypasses);
    shell->prepareToPlay (1000.0, 64);
    shell.spy().outputFor = doubled;

    // At 1 kHz the 20 ms fade takes 20 samples of 1/20 each.
    setRawValue (*shell, "bypass", 1.0f);

    // A mono template of ones, copied into both channels before each run because the block is
    // processed in place. The engine doubles it, so 2 means fully wet and 1 fully dry.
    juce::AudioBuffer<float> buffer (1, 64);

    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, 1.0f);

    juce::AudioBuffer<float> stereo (2, 64);
    stereo.copyFrom (0, 0, buffer, 0, 0, 64);
    stereo.copyFrom (1, 0, buffer, 0, 0, 64);
    run (*shell, stereo);

    for (int i = 0; i < 64; ++i)
    {
        // The mix already moves on the first sample: sample 0 is 0.05 * 1 + 0.95 * 2 = 1.95,
        // sample 9 is 1.5, and from sample 19 on the output is 1.
        const auto mix = std::min (1.0f, (float) (i + 1) / 20.0f);
        EXPECT_NEAR (stereo.getSample (0, i), mix * 1.0f + (1.0f - mix) * 2.0f, 1.0e-5f) << i;
    }

    // Compared exactly, since a finished fade must leave no trace of the engine's output.
    EXPECT_EQ (stereo.getSample (0, 63), 1.0f);

    setRawValue (*shell, "bypass", 0.0f);
    stereo.copyFrom (0, 0, buffer, 0, 0, 64);
    stereo.copyFrom (1, 0, buffer, 0, 0, 64);
    run (*shell, stereo);
    // The way back is a fade as well, so the first sample lies strictly between dry and wet, and
    // the block ends at exactly 2.
    EXPECT_GT (stereo.getSample (0, 0), 1.0f);
    EXPECT_LT (stereo.getSample (0, 0), 2.0f);
    EXPECT_EQ (stereo.getSample (0, 63), 2.0f);
}

// With the descriptor left as it is, bypassing is the engine's job. The spy ignores it and doubles
// the signal, so a crossfade in the shell would show as an output of x instead of 2x.
TEST (ProcessFrame, EngineBypassKeepsTheShellCrossfadeAtZero)
{
    const SpiedShell shell;
    setRawValue (*shell, "bypass", 1.0f);
    shell->prepareToPlay (48000.0, 16);
    shell.spy().outputFor = doubled;

    juce::AudioBuffer<float> buffer (2, 16);
    fillRamp (buffer, 0);
    const auto x = buffer.getSample (1, 9);
    run (*shell, buffer);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 9), 2.0f * x);
}

// Each field from the host is judged by itself: an unusable one takes its default and leaves the
// others valid, as in the NaN position row, where playing stays true.
TEST (ProcessFrame, TransportTakesOnlyUsableHostValues)
{
    struct Row
    {
        const char* what;
        std::function<void (juce::AudioPlayHead::PositionInfo&)> fill;
        // Listed as tempo, has tempo, playing, has position, position, numerator and denominator.
        // Empty braces stand for the defaults: 120, stopped, no position, 4/4.
        HostInfo expected;
    };

    using Info = juce::AudioPlayHead::PositionInfo;
    // The rows mark the edges. A tempo of exactly 1 is refused; numerators of 1 and 64 pass while
    // 0 and 65 do not; denominators of 1, 8 and 32 pass while 6 and 64 do not.
    const Row rows[] {
        { "everything usable", [] (Info& p)
          { p.setBpm (140.0); p.setIsPlaying (true); p.setPpqPosition (12.5); p.setTimeSignature (juce::AudioPlayHead::TimeSignature { 7, 8 }); },
          { 140.0, true, true, true, 12.5, 7, 8 } },
        { "tempo exactly 1", [] (Info& p)
          { p.setBpm (1.0); },
          {} },
        { "infinite tempo", [] (Info& p)
          { p.setBpm (inf); },
          {} },
        { "NaN position", [] (Info& p)
          { p.setPpqPosition (nan); p.setIsPlaying (true); },
          { 120.0, false, true, false, 0.0, 4, 4 } },
        { "3/6", [] (Info& p)
          { p.setTimeSignature (juce::AudioPlayHead::TimeSignature { 3, 6 }); },
          {} },
        { "0/4", [] (Info& p)
          { p.setTimeSignature (juce::AudioPlayHead::TimeSignature { 0, 4 }); },
          {} },
        { "65/4", [] (Info& p)
          { p.setTimeSignature (juce::AudioPlayHead::TimeSignature { 65, 4 }); },
          {} },
        { "4/64", [] (Info& p)
          { p.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 64 }); },
          {} },
        { "64/32", [] (Info& p)
          { p.setTimeSignature (juce::AudioPlayHead::TimeSignature { 64, 32 }); },
          { 120.0, false, false, false, 0.0, 64, 32 } },
        { "1/1", [] (Info& p)
          { p.setTimeSignature (juce::AudioPlayHead::TimeSignature { 1, 1 }); },
          { 120.0, false, false, false, 0.0, 1, 1 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // A new shell for each row, so no transport values are carried over from the row before.
        const SpiedShell shell;
        PlayHeadStub playHead;
        Info info;
        row.fill (info);
        playHead.position = info;
        shell->setPlayHead (&playHead);
        shell->prepareToPlay (48000.0, 8);

        juce::AudioBuffer<float> buffer (2, 8);
        buffer.clear();
        run (*shell, buffer);

        const auto& seen = shell.spy().lastHost;
        EXPECT_EQ (seen.bpm, row.expected.bpm);
        EXPECT_EQ (seen.hasBpm, row.expected.hasBpm);
        EXPECT_EQ (seen.playing, row.expected.playing);
        EXPECT_EQ (seen.hasPosition, row.expected.hasPosition);
        EXPECT_EQ (seen.ppq, row.expected.ppq);
        EXPECT_EQ (seen.timeSigNumerator, row.expected.timeSigNumerator);
        EXPECT_EQ (seen.timeSigDenominator, row.expected.timeSigDenominator);

        // The values published for readers outside the audio call must agree with what the engine
        // was given; the tempo is held as a float, hence the cast.
        EXPECT_EQ (shell->hostBpm.load(), (float) row.expected.bpm);
        EXPECT_EQ (shell->hostPlaying.load(), row.expected.playing);
        EXPECT_EQ (shell->hostHasPosition.load(), row.expected.hasPosition);
        EXPECT_EQ (shell->hostPpq.load(), row.expected.ppq);
        // The play head is declared after the shell and destroyed before it, so the shell must let
        // go of the pointer first.
        shell->setPlayHead (nullptr);
    }
}

// One shell serves all rows here, because the point is that old transport values do not linger.
TEST (ProcessFrame, TransportFallsBackWithoutAPlayHeadOrPosition)
{
    const SpiedShell shell;
    PlayHeadStub playHead;
    shell->prepareToPlay (48000.0, 8);

    juce::AudioBuffer<float> buffer (2, 8);
    buffer.clear();

    juce::AudioPlayHead::PositionInfo moving;
    moving.setBpm (140.0);
    moving.setIsPlaying (true);
    moving.setPpqPosition (3.0);

    struct Row
    {
        const char* what;
        juce::Optional<juce::AudioPlayHead::PositionInfo> position;
        bool hasPlayHead;
    };

    const Row rows[] {
        { "a position with nothing in it", juce::AudioPlayHead::PositionInfo {}, true },
        { "no position", {}, true },
        { "no play head", {}, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);

        // A block with a moving transport first, so that the published values must fall back.
        playHead.position = moving;
        shell->setPlayHead (&playHead);
        run (*shell, buffer);
        // Makes sure that the moving transport has arrived. Without this, the defaults checked
        // below could simply never have been changed.
        ASSERT_EQ (shell->hostBpm.load(), 140.0f);
        ASSERT_TRUE (shell->hostPlaying.load());
        ASSERT_TRUE (shell->hostHasPosition.load());
        ASSERT_EQ (shell->hostPpq.load(), 3.0);

        playHead.position = row.position;
        // The position of the last row goes unused, since that row has no play head to ask.
        shell->setPlayHead (row.hasPlayHead ? &playHead : nullptr);
        run (*shell, buffer);

        const auto& seen = shell.spy().lastHost;
        EXPECT_EQ (seen.bpm, 120.0);
        EXPECT_FALSE (seen.hasBpm);
        EXPECT_FALSE (seen.playing);
        EXPECT_FALSE (seen.hasPosition);
        EXPECT_EQ (seen.ppq, 0.0);
        EXPECT_EQ (seen.timeSigNumerator, 4);
        EXPECT_EQ (seen.timeSigDenominator, 4);

        EXPECT_EQ (shell->hostBpm.load(), 120.0f);
        EXPECT_FALSE (shell->hostPlaying.load());
        EXPECT_FALSE (shell->hostHasPosition.load());
        EXPECT_EQ (shell->hostPpq.load(), 0.0);
    }

    shell->setPlayHead (nullptr);
}

TEST (ProcessFrame, SidechainChannelsReachTheEngine)
{
    // The side-chain's channels follow the two of the main input: a mono side-chain feeds both
    // sides, a stereo one its own two channels.
    struct Row
    {
        const char* what;
        Set sidechain;
        // The buffer channels in which the engine's left and right side-chain are expected.
        int leftChannel, rightChannel;
    };

    const Row rows[] {
        { "mono", Set::mono(), 2, 2 },
        { "stereo", Set::stereo(), 2, 3 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const SpiedShell shell ([] (ProductDescriptor& d)
                                { d.hasSidechain = true; });

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (Set::stereo());
        layout.inputBuses.add (row.sidechain);
        layout.outputBuses.add (Set::stereo());
        ASSERT_TRUE (shell->setBusesLayout (layout));
        shell->prepareToPlay (48000.0, 8);

        // Main and side-chain channels share one host buffer, so it has 3 channels for the mono
        // row and 4 for the stereo one.
        juce::AudioBuffer<float> buffer (2 + row.sidechain.size(), 8);
        fillRamp (buffer, 0);
        juce::AudioBuffer<float> input;
        input.makeCopyOf (buffer);
        run (*shell, buffer);

        const auto* left = shell.spy().sidechainLeft;
        const auto* right = shell.spy().sidechainRight;
        // ASSERT, because the loop below reads through these pointers. They are read while both
        // the shell and the buffer still exist.
        ASSERT_NE (left, nullptr);
        ASSERT_NE (right, nullptr);

        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ (left[i], input.getSample (row.leftChannel, i)) << i;
            EXPECT_EQ (right[i], input.getSample (row.rightChannel, i)) << i;
        }
    }
}

// Three products that each set one descriptor flag: a MIDI effect skips process, a synth gets MIDI
// and silent input, and an effect that wants MIDI gets both MIDI and its audio.
TEST (ProcessFrame, MidiBranchesFollowTheDescriptor)
{
    {
        const SpiedShell shell ([] (ProductDescriptor& d)
                                { d.isMidiEffect = true; });
        shell->prepareToPlay (48000.0, 16);
        // A MIDI effect is prepared with no audio channels, yet the host may still pass a buffer,
        // and its contents must be cleared.
        EXPECT_EQ (shell.spy().preparedChannels, 0);

        juce::AudioBuffer<float> buffer (1, 16);
        fillRamp (buffer, 0);
        juce::MidiBuffer midi;
        // A note-on with velocity 0 is a note-off in MIDI, so it must not light the meter.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), 2);
        shell->processBlock (buffer, midi);
        EXPECT_EQ (shell->peakLevel.load(), 0.0f);
        EXPECT_EQ (buffer.getMagnitude (0, 0, 16), 0.0f);

        // With a sounding note in the block, the peak meter goes to 1 as a sign of activity, there
        // being no audio to measure.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 4);
        shell->processBlock (buffer, midi);
        EXPECT_EQ (shell.spy().midiCall.count, 2);
        EXPECT_EQ (shell.spy().processCall.count, 0);
        EXPECT_EQ (shell->peakLevel.load(), 1.0f);
        EXPECT_TRUE (shell->acceptsMidi());
        EXPECT_TRUE (shell->producesMidi());
        EXPECT_TRUE (shell->isMidiEffect());
    }
    {
        const SpiedShell shell ([] (ProductDescriptor& d)
                                { d.isSynth = true; });
        shell->prepareToPlay (48000.0, 16);
        juce::AudioBuffer<float> buffer (2, 16);
        fillRamp (buffer, 0);
        run (*shell, buffer);
        EXPECT_EQ (shell.spy().midiCall.count, 1);
        EXPECT_EQ (shell.spy().processCall.count, 1);
        // The ramp starts at 0.001, so a zero here means that the synth's buffer was cleared
        // before the engine saw it.
        EXPECT_EQ (shell.spy().firstInputSample, 0.0f);
        EXPECT_TRUE (shell->acceptsMidi());
        EXPECT_FALSE (shell->producesMidi());
    }
    {
        const SpiedShell shell ([] (ProductDescriptor& d)
                                { d.wantsMidi = true; });
        shell->prepareToPlay (48000.0, 16);
        juce::AudioBuffer<float> buffer (2, 16);
        fillRamp (buffer, 0);
        run (*shell, buffer);
        EXPECT_EQ (shell.spy().midiCall.count, 1);
        EXPECT_EQ (shell.spy().midiSamples, 16);
        // The first sample of the ramp arrives unchanged: wanting MIDI must not clear the input.
        EXPECT_FLOAT_EQ (shell.spy().firstInputSample, 0.001f);
        EXPECT_TRUE (shell->acceptsMidi());
    }
}

// Runs the product's own engine, with its filters and state, on damaged input for 100 blocks, so
// that a bad value held over from one block would show in a later one.
TEST (ProcessFrame, TheProductEngineGivesFiniteOutputForAnyInput)
{
    ShellProcessor shell;
    shell.prepareToPlay (48000.0, 128);

    juce::AudioBuffer<float> buffer (2, 128);
    // A fixed seed, so that a failure repeats with the same samples.
    juce::Random random (5);
    // The last value is finite but its square overflows a float, so checking the input for NaN and
    // infinity is not enough. About one sample in ten is taken from this list.
    const float bad[] { nan, inf, -inf, 1.0e38f };

    for (int b = 0; b < 100; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 128; ++i)
                buffer.setSample (c, i, random.nextInt (10) == 0 ? bad[random.nextInt (4)] : random.nextFloat() * 2.0f - 1.0f);

        run (shell, buffer);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 128; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << b << ", " << c << ", " << i;
    }

    // After all that input, the product's engine still reports no tail and no latency.
    EXPECT_EQ (shell.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (shell.getLatencySamples(), 0);
}
} // namespace ob::test
