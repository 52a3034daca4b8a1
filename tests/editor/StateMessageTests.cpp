/*
 * Checks the state message that makeStateMessage builds for the page: the type each parameter
 * value is sent as, which keys appear and in what order, and what building a message does to the
 * shell's level meters. Most tests make a TestShell, set a field on it and read the returned
 * object back through a juce::var. The peak is state shared between messages, since building one
 * takes it and leaves zero, so the order of calls matters. The last test goes through ShellEditor
 * instead and checks that no peak is taken while there is no browser view to send to.
 */
#include "EditorTestSupport.h"

#include <ObShell/StateMessage.h>

#include <gtest/gtest.h>

namespace ob::test
{
namespace
{
// Lists property names in the order they were added, so comparing two lists checks the order as
// well as the set. Anything that is not an object gives an empty list.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;

    if (auto* o = object.getDynamicObject())
        for (const auto& property : o->getProperties())
            keys.add (property.name.toString());

    return keys;
}

// The order is part of the check: a key added to the message must be added here at the same place.
const juce::StringArray everyTickKeys { "p", "x", "peak", "rms", "clip", "bpm", "playing", "ppq", "hasPos" };
} // namespace

TEST (StateMessage, ParameterValuesTakeTheTypeOfTheirKind)
{
    // A toggle is on only above 0.5, so 0.5 itself is off. A choice rounds halves to even: 1.5 and
    // 2.5 both give 2. The continuous 0.1f is expected as the widened float, which is not the
    // double 0.1.
    const struct
    {
        ParamKind kind;
        float raw;
        juce::var sent;
    } cases[] {
        { ParamKind::toggle, 0.5f, false },
        { ParamKind::toggle, 0.51f, true },
        { ParamKind::toggle, 0.0f, false },
        { ParamKind::toggle, 1.0f, true },
        { ParamKind::choice, 1.5f, 2 },
        { ParamKind::choice, 2.5f, 2 },
        { ParamKind::choice, 2.6f, 3 },
        { ParamKind::choice, 0.49f, 0 },
        { ParamKind::continuous, 0.1f, (double) 0.1f },
        { ParamKind::continuous, -18.0f, -18.0 },
    };

    for (const auto& c : cases)
    {
        const auto sent = pageValueOf (c.kind, c.raw);
        // Equality of juce::var converts between number types, so an int 2 would also equal a
        // double 2.0. That is why the type needs the separate checks below.
        EXPECT_TRUE (sent == c.sent) << c.raw << " sent as " << sent.toString();

        // The type, not only the value: the page tests it.
        EXPECT_EQ (sent.isBool(), c.kind == ParamKind::toggle) << c.raw;
        EXPECT_EQ (sent.isInt(), c.kind == ParamKind::choice) << c.raw;
        EXPECT_EQ (sent.isDouble(), c.kind == ParamKind::continuous) << c.raw;
    }
}

TEST (StateMessage, KeysComeInOrderAndTheUiFieldsOnlyWhenAsked)
{
    const TestShell shell;
    shell->setUiText ("kept text");

    // The var takes its own reference to the object, so the message outlives the temporary pointer
    // that makeStateMessage returned.
    const juce::var plain (makeStateMessage (*shell, 0.75, false).get());
    EXPECT_EQ (keysOf (plain), everyTickKeys);

    auto withUiKeys = everyTickKeys;
    withUiKeys.addArray ({ "ui", "sr", "standalone" });
    const juce::var withUi (makeStateMessage (*shell, 0.75, true).get());
    EXPECT_EQ (keysOf (withUi), withUiKeys);

    EXPECT_EQ (withUi["ui"].toString(), "kept text");
    EXPECT_TRUE (withUi["sr"].isDouble());
    EXPECT_EQ ((double) withUi["sr"], 48000.0);
    EXPECT_TRUE (withUi["standalone"].isBool());
    EXPECT_FALSE ((bool) withUi["standalone"]);
    EXPECT_EQ ((double) withUi["clip"], 0.75);

    // "p": the host parameters in descriptor order, floats as numbers and bypass as a bool.
    EXPECT_EQ (keysOf (withUi["p"]), juce::StringArray ({ "thr", "ratio", "att", "rel", "out", "bypass" }));
    EXPECT_TRUE (withUi["p"]["thr"].isDouble());
    EXPECT_EQ ((double) withUi["p"]["thr"], -18.0);
    EXPECT_TRUE (withUi["p"]["bypass"].isBool());

    // "x": the engine's data.
    EXPECT_TRUE (withUi["x"].hasProperty ("live"));
    EXPECT_TRUE (withUi["x"].hasProperty ("sr"));

    EXPECT_TRUE (withUi["bpm"].isDouble());
    EXPECT_TRUE (withUi["playing"].isBool());
    EXPECT_TRUE (withUi["ppq"].isDouble());
    EXPECT_TRUE (withUi["hasPos"].isBool());
}

TEST (StateMessage, TakesThePeakAndLeavesZero)
{
    const TestShell shell;
    // 0.5 and 0.25 are exact in binary, so they stay equal when widened to double and can be
    // compared without a tolerance.
    shell->peakLevel.store (0.5f);
    shell->rmsLevel.store (0.25f);

    const juce::var first (makeStateMessage (*shell, 1.0, false).get());
    EXPECT_EQ ((double) first["peak"], 0.5);
    EXPECT_EQ (shell->peakLevel.load(), 0.0f);

    // Nothing was stored since the first message, so a peak of 0.5 here would mean that the first
    // one had only read it.
    const juce::var second (makeStateMessage (*shell, 1.0, false).get());
    EXPECT_EQ ((double) second["peak"], 0.0);

    // The RMS is read, not cleared.
    EXPECT_EQ ((double) second["rms"], 0.25);
    EXPECT_EQ (shell->rmsLevel.load(), 0.25f);
}

TEST (StateMessage, SaysStandaloneUnderTheStandaloneWrapper)
{
    // As the standalone wrapper creates its processor.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    const TestShell shell;
    // The type is a static setting that the processor's constructor reads, so it is set before the
    // shell is made and put back right after. Left in place, it would make later tests' shells
    // standalone too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    const juce::var message (makeStateMessage (*shell, 1.0, true).get());
    EXPECT_TRUE ((bool) message["standalone"]);
}

TEST (StateMessage, NothingIsSentOrTakenBeforeThePageIsReady)
{
    // An editor outside any window has no browser view: nothing goes out, the peak stays.
    const TestShell shell;
    ShellEditor editor (*shell);
    shell->peakLevel.store (0.5f);

    editor.sendState (true);
    editor.timerCallback();
    EXPECT_EQ (shell->peakLevel.load(), 0.5f);

    // The ready event alone sets the flag. Even then the peak stays at 0.5, because there is still
    // no view to receive a message.
    editor.onPageEvent (juce::JSON::parse (R"({"t":"ready"})"));
    EXPECT_TRUE (editor.isPageReady());
    EXPECT_EQ (shell->peakLevel.load(), 0.5f);
}
} // namespace ob::test
