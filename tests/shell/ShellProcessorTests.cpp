/*
 * Holds the plug-in shell to what a host and the product rely on: how it is built and torn down,
 * which parameters it makes from the product's specs, and which bus layouts it starts with and
 * accepts. Tests of the product itself use the default descriptor, while tests of single rules
 * mostly alter a descriptor through SpiedShell before the shell is built from it. Parameters are
 * looked up by id and cast to their JUCE class, since the class is part of the contract. Tables of
 * rows pair an input with its expected answer, and a trace or message names the row that failed.
 */
#include "ShellTestSupport.h"

#include <ObShell/ParameterLayout.h>
#include <Plugin.h>

#include <cmath>
#include <limits>

namespace ob::test
{
namespace
{
std::unique_ptr<ShellProcessor> productShell()
{
    return std::make_unique<ShellProcessor>();
}

// Builds a proposed layout with one bus for each channel set, in order. An empty list means no bus
// at all, which is not the same as a bus holding the disabled set.
juce::AudioProcessor::BusesLayout layoutOf (std::initializer_list<juce::AudioChannelSet> ins, std::initializer_list<juce::AudioChannelSet> outs)
{
    juce::AudioProcessor::BusesLayout layout;

    for (const auto& s : ins)
        layout.inputBuses.add (s);

    for (const auto& s : outs)
        layout.outputBuses.add (s);

    return layout;
}
} // namespace

TEST (ShellConstruction, HasTheSixHostParametersInOrderAndTheBypass)
{
    const auto shell = productShell();
    // The order counts as much as the names: a host addresses parameters by index, and the bypass
    // index checked below is the last place in this list.
    const char* ids[] { "thr", "ratio", "att", "rel", "out", "bypass" };

    const auto& parameters = shell->getParameters();
    ASSERT_EQ (parameters.size(), 6);

    for (int i = 0; i < 6; ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), ids[i]);
        EXPECT_EQ (ranged->getVersionHint(), 1);
    }

    EXPECT_EQ (shell->getBypassIndex(), 5);
    ASSERT_NE (shell->getBypassParameter(), nullptr);
    // The cast gives null for anything but a toggle, so this line checks the bypass parameter's
    // class as well as its identity.
    EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (shell->getBypassParameter()), shell->valueTreeState.getParameter ("bypass"));
    EXPECT_EQ (shell->winScale.load(), 0.0);
    EXPECT_EQ (shell->hostBpm.load(), 120.0f);
    EXPECT_EQ (shell->stateLoadCount.load(), 0);
    EXPECT_FALSE (shell->isPrepared());
    EXPECT_TRUE (shell->uiText.isEmpty());
}

TEST (ShellConstruction, FindsParametersByExactId)
{
    const auto shell = productShell();

    // The match is exact: a capital letter or a trailing space is enough to miss, and every miss,
    // the empty id included, gives -1 rather than an index that could be used by mistake.
    const std::pair<const char*, int> rows[] { { "thr", 0 }, { "ratio", 1 }, { "out", 4 }, { "bypass", 5 }, { "Bypass", -1 }, { "", -1 }, { "knee", -1 }, { "thr ", -1 } };

    for (const auto& [id, index] : rows)
        EXPECT_EQ (shell->indexOfParameter (id), index) << "'" << id << "'";
}

TEST (ShellConstruction, AnswersAsThisProduct)
{
    const auto shell = productShell();
    EXPECT_EQ (shell->getName(), "Marlow Ruva Vesk");
    EXPECT_FALSE (shell->acceptsMidi());
    EXPECT_FALSE (shell->producesMidi());
    EXPECT_FALSE (shell->isMidiEffect());
    EXPECT_TRUE (shell->hasEditor());
    EXPECT_EQ (shell->getNumPrograms(), 1);
    EXPECT_EQ (shell->getCurrentProgram(), 0);

    // Only index 0 names a program, yet hosts may ask for others, so indices out of range must get
    // an empty name too.
    for (const auto index : { -1, 0, 1, 7 })
        EXPECT_EQ (shell->getProgramName (index), "") << index;

    // There is one fixed program: selecting or renaming must leave the answers as they were.
    shell->setCurrentProgram (3);
    shell->changeProgramName (0, "x");
    EXPECT_EQ (shell->getCurrentProgram(), 0);
    EXPECT_EQ (shell->getProgramName (0), "");
    EXPECT_FALSE (shell->supportsDoublePrecisionProcessing());
}

TEST (ShellConstruction, CreatesAnEditorWindow)
{
    const auto shell = productShell();
    // Declared after the shell so that it is destroyed first: an editor holds a reference to its
    // processor.
    const std::unique_ptr<juce::AudioProcessorEditor> editor (shell->createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (&editor->processor, shell.get());
}

TEST (ShellConstruction, TwoProcessorsAreIndependent)
{
    const auto a = productShell();
    const auto b = productShell();
    EXPECT_NE (a->engine.get(), b->engine.get());

    // Index 0 of the raw values is the threshold. The second shell must keep its default of -18,
    // which it would not if the two shared parameter storage.
    setRawValue (*a, "thr", -30.0f);
    EXPECT_NEAR (rawValues (*a)[0], -30.0f, 1.0e-4f);
    EXPECT_NEAR (rawValues (*b)[0], -18.0f, 1.0e-4f);
}

TEST (ShellConstruction, CallsTheFactoryOnceAndDeletesTheEngineOnceWithoutPreparing)
{
    // Both counters live outside the inner scope because the engine still writes to one of them
    // while the shell is destroyed at that scope's end.
    int factoryCalls = 0;
    int destroyed = 0;

    {
        SpyEngine* spy = nullptr;
        ShellProcessor shell ([&]
                              {
            auto d = spiedDescriptor (spy, {});
            // Copied out before the member is replaced: the wrapper below calls this copy, as a
            // call through the descriptor would reach the wrapper itself.
            auto inner = d.engineFactory;
            d.engineFactory = [inner, &factoryCalls, &destroyed]
            {
                ++factoryCalls;
                auto engine = inner();
                // The cast holds because the wrapped factory makes a SpyEngine. The hook is set
                // before the shell receives the engine, so its destruction is counted wherever it
                // happens.
                static_cast<SpyEngine&> (*engine).onDestroy = [&destroyed]
                { ++destroyed; };
                return engine;
            };
            return d; });

        ASSERT_NE (spy, nullptr);
        EXPECT_EQ (shell.engine.get(), spy);
        EXPECT_EQ (factoryCalls, 1);
        // Building the shell must not prepare the engine; that waits until the host gives a sample
        // rate and block size.
        EXPECT_EQ (spy->prepareCount, 0);
    }

    EXPECT_EQ (destroyed, 1);
}

TEST (ShellConstruction, DeletesTheEngineWhileTheParametersStillExist)
{
    // An engine may read the parameters to the end of its life: the value-tree state, which
    // owns the raw values, must outlive it (the sanitizers see a read of freed memory).
    float readByTheEngine = 0.0f;

    {
        const SpiedShell shell;
        setRawValue (*shell, "thr", -30.0f);
        // Captures the state by reference and reads it during teardown, so the value comes from
        // the shell as it is being destroyed and not from an earlier copy.
        shell.spy().onDestroy = [&state = shell->valueTreeState, &readByTheEngine]
        { readByTheEngine = state.getRawParameterValue ("thr")->load(); };
    }

    // -30 differs from the parameter's default of -18 and from the variable's initial 0, so
    // neither a hook that did not run nor a reset parameter could pass.
    EXPECT_NEAR (readByTheEngine, -30.0f, 1.0e-4f);
}

TEST (ShellConstruction, FailsWholeWithoutAnEngineFactory)
{
    const auto make = []
    {
        auto d = ruva::makeProductDescriptor();
        // Calling an empty std::function throws std::bad_function_call. The exception leaves the
        // constructor, so the caller never holds a shell without an engine.
        d.engineFactory = nullptr;
        return d;
    };

    EXPECT_THROW (ShellProcessor shell (make), std::bad_function_call);
}

TEST (ShellConstruction, BypassIdThatNamesNoToggle)
{
    {
        // An id that matches no parameter gives neither a bypass parameter nor an index.
        const SpiedShell shell ([] (ProductDescriptor& d)
                                { d.bypassId = "nothing"; });
        EXPECT_EQ (shell->getBypassParameter(), nullptr);
        EXPECT_EQ (shell->getBypassIndex(), -1);
    }
    {
        // This id exists but belongs to a float parameter: the index is found, yet there is no
        // toggle to hand to the host. A valid index therefore does not imply a bypass parameter.
        const SpiedShell shell ([] (ProductDescriptor& d)
                                { d.bypassId = "ratio"; });
        EXPECT_EQ (shell->getBypassParameter(), nullptr);
        EXPECT_EQ (shell->getBypassIndex(), 1);
    }
}

//==============================================================================
TEST (ParameterLayout, GivesTheProductsSixParametersWithTheirClassesLabelsAndMappings)
{
    const auto shell = productShell();

    struct Row
    {
        const char* id;
        const char* name;
        const char* label;
        bool isFloat;
        float defaultValue;
        double defaultProportion;
    };

    // The last column is the default's place in its range. Ratio 3 lies 2/19 of the way up a
    // linear range; the two times are logarithmic, as log (value / min) / log (max / min). Attack
    // 10 between 0.05 and 250 gives 5.298 / 8.517, about 0.622, where a linear range would put it
    // near 0.04.
    const Row rows[] {
        { "thr", "Threshold", "dB", true, -18.0f, 0.7 },
        { "ratio", "Ratio", "", true, 3.0f, 2.0 / 19.0 },
        { "att", "Attack", "ms", true, 10.0f, std::log (10.0 / 0.05) / std::log (250.0 / 0.05) },
        { "rel", "Release", "ms", true, 120.0f, std::log (12.0) / std::log (250.0) },
        { "out", "Output", "dB", true, 0.0f, 0.5 },
        { "bypass", "Bypass", "", false, 0.0f, 0.0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto* parameter = shell->valueTreeState.getParameter (row.id);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_EQ (parameter->getLabel(), row.label);
        EXPECT_EQ (dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr, row.isFloat);
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr, ! row.isFloat);
        EXPECT_NEAR (parameter->getDefaultValue(), row.defaultProportion, 1.0e-6);
        // Maps the proportion back to a plain value, so the range must agree in both directions
        // and not just store the right proportion.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue, 1.0e-4);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
    }

    auto* threshold = shell->valueTreeState.getParameter ("thr");
    // The text carries one decimal and no unit, which the label supplies, but typed text may
    // include the unit, as the next check shows.
    EXPECT_EQ (threshold->getText (threshold->convertTo0to1 (-18.0f), 100), "-18.0");
    EXPECT_NEAR (threshold->convertFrom0to1 (threshold->getValueForText ("-12 dB")), -12.0f, 1.0e-4f);
}

TEST (ParameterLayout, ChoosesClassRangeAndDefaultsBySpec)
{
    // The default of 2.7 must select index 2: a choice's default is cut to a whole index, where
    // rounding would give 3.
    auto choice = makeFloatParam ("c1", "Choice", 0.0f, 4.0f, 2.7f, "");
    choice.kind = ParamKind::choice;
    choice.choices = { "A", "B", "C", "D", "E" };
    auto negativeChoice = choice;
    negativeChoice.id = "c2";
    // A default below the first choice must end at index 0, not at -1.
    negativeChoice.defaultValue = -0.5f;
    auto half = makeBoolParam ("t1", "Half", false);
    // A toggle starts on only when its default is above one half: 0.5 itself is off and 0.51 is
    // on.
    half.defaultValue = 0.5f;
    auto overHalf = makeBoolParam ("t2", "Over half", false);
    overHalf.defaultValue = 0.51f;
    const auto squareLaw = makeFloatParam ("sq", "Look", 0.0f, 20.0f, 0.0f, "ms");
    const auto percent = makeFloatParam ("pc", "Mix", 0.0f, 100.0f, 100.0f, "%");
    auto oddKind = makeFloatParam ("odd", "Odd", 0.0f, 10.0f, 5.0f, "");
    // The number is forced into the enum by a cast. A spec of such a kind is expected to become a
    // float parameter, as the last check of this test holds.
    oddKind.kind = (ParamKind) 7;

    const SpiedShell shell ([&] (ProductDescriptor& d)
                            {
        d.paramSpecs = { choice, negativeChoice, half, overHalf, squareLaw, percent, oddKind };
        d.bypassId = "none"; });

    auto& state = shell->valueTreeState;

    auto* c1 = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter ("c1"));
    ASSERT_NE (c1, nullptr);
    EXPECT_EQ (c1->getIndex(), 2);
    EXPECT_EQ (c1->choices, juce::StringArray ({ "A", "B", "C", "D", "E" }));
    EXPECT_EQ (c1->getLabel(), "");

    auto* c2 = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter ("c2"));
    ASSERT_NE (c2, nullptr);
    EXPECT_EQ (c2->getIndex(), 0);

    auto* t1 = dynamic_cast<juce::AudioParameterBool*> (state.getParameter ("t1"));
    auto* t2 = dynamic_cast<juce::AudioParameterBool*> (state.getParameter ("t2"));
    ASSERT_NE (t1, nullptr);
    ASSERT_NE (t2, nullptr);
    EXPECT_FALSE (t1->get());
    EXPECT_TRUE (t2->get());

    // Time style with a minimum of 0 keeps the square-law mapping; "%" is linear.
    auto* sq = dynamic_cast<juce::AudioParameterFloat*> (state.getParameter ("sq"));
    ASSERT_NE (sq, nullptr);
    // With a maximum of 20 the value is 20 * p * p, so a proportion of 0.5 gives 5, where a linear
    // range would give 10.
    EXPECT_NEAR (sq->convertTo0to1 (5.0f), 0.5f, 1.0e-6f);
    EXPECT_NEAR (sq->convertFrom0to1 (0.5f), 5.0f, 1.0e-5f);
    EXPECT_EQ (sq->getLabel(), "ms");

    auto* pc = dynamic_cast<juce::AudioParameterFloat*> (state.getParameter ("pc"));
    ASSERT_NE (pc, nullptr);
    EXPECT_NEAR (pc->convertTo0to1 (25.0f), 0.25f, 1.0e-6f);
    EXPECT_EQ (pc->getLabel(), "%");

    // Whichever kind of range, a host proportion of NaN is stored as the default.
    sq->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    pc->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    // The defaults sit at opposite ends of their ranges, 0 and 100, so falling back to the minimum
    // or to the maximum would fail one of the two.
    EXPECT_EQ (state.getRawParameterValue ("sq")->load(), 0.0f);
    EXPECT_EQ (state.getRawParameterValue ("pc")->load(), 100.0f);

    EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (state.getParameter ("odd")), nullptr);
}

TEST (ParameterLayout, StoresAHostsNaNAsTheDefaultAndThenTellsTheHost)
{
    struct Row
    {
        const char* id;
        float defaultValue;
        const char* defaultText;
    };

    const Row rows[] { { "thr", -18.0f, "-18.0" }, { "ratio", 3.0f, "3.00" }, { "att", 10.0f, "10.0" }, { "rel", 120.0f, "120" }, { "out", 0.0f, "0.00" }, { "bypass", 0.0f, "Off" } };

    /** What the host hears of the parameters. */
    struct Heard final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { values.emplace_back (index, value); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::vector<std::pair<int, float>> values;
    } heard;

    const SpiedShell shell;
    shell->addListener (&heard);

    for (const auto& row : rows)
    {
        auto* parameter = shell->valueTreeState.getParameter (row.id);
        // Moves each parameter off its default first; otherwise the default found later could be a
        // value that was never touched.
        parameter->setValueNotifyingHost (0.9f);
        parameter->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    }

    // Drops the notifications caused by the loop above, so that what is recorded from here on
    // comes from the timer.
    heard.values.clear();

    juce::MemoryBlock block;
    // The state is saved before the timer runs: a session stored in between must already hold the
    // defaults and no NaN.
    shell->getStateInformation (block);
    const auto xml = juce::parseXML (textOf (block));
    ASSERT_NE (xml, nullptr);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto* parameter = shell->valueTreeState.getParameter (row.id);
        EXPECT_NEAR (shell->valueTreeState.getRawParameterValue (row.id)->load(), row.defaultValue, 1.0e-4f);
        EXPECT_NEAR (parameter->getValue(), parameter->getDefaultValue(), 1.0e-6f);
        EXPECT_EQ (parameter->getText (parameter->getValue(), 100), row.defaultText);
        EXPECT_NEAR (xml->getChildByAttribute ("id", row.id)->getDoubleAttribute ("value"), row.defaultValue, 1.0e-4);
    }

    // The host heard NaN; the next tick tells it what each of those parameters holds now, and
    // only those, once. Ticks run before the first prepare too.
    shell->timerCallback();
    // One message for each parameter that received a NaN, here all six. It is an assertion because
    // the loop below says nothing about missing entries.
    ASSERT_EQ (heard.values.size(), std::size (rows));

    for (const auto& [index, value] : heard.values)
    {
        SCOPED_TRACE (index);
        ASSERT_LT (index, (int) std::size (rows));
        EXPECT_NEAR (value, shell->getParameters()[index]->getDefaultValue(), 1.0e-6f);
    }

    // The first tick must also clear its list of corrections, or the host would be told the same
    // values on every tick.
    heard.values.clear();
    shell->timerCallback();
    EXPECT_TRUE (heard.values.empty());
    shell->removeListener (&heard);
}

TEST (ParameterLayout, RepairsUtf8StoredOneBytePerCharacter)
{
    const juce::juce_wchar enDashBytes[] { 0xE2, 0x80, 0x93, 0 };
    // A real Latin-1 letter. Read as UTF-8 it would be a lead byte with nothing after it, so it
    // has to stay as it is.
    const juce::juce_wchar eAcute[] { 0xE9, 0 };
    // The last two characters would pass as a UTF-8 pair, but the first is above 255 and cannot be
    // a byte. One such character leaves the whole text alone.
    const juce::juce_wchar wide[] { 0x2013, 0xC3, 0xA9, 0 };
    const juce::juce_wchar nameBytes[] { 'A', 0xC3, 0xA9, 'b', 0 };
    // The lead byte asks for two continuation bytes and only one follows, so the text is returned
    // unchanged rather than partly repaired.
    const juce::juce_wchar cutOff[] { 'x', 0xE2, 0x80, 0 };
    const juce::juce_wchar loneContinuation[] { 0x80, 0 };
    // UTF-8 has no lead byte above F4, because code points end at 0x10FFFF. The continuation bytes
    // are well formed, so only the lead byte can rule this text out.
    const juce::juce_wchar overF4[] { 0xF5, 0x80, 0x80, 0x80, 0 };

    struct Row
    {
        const char* what;
        juce::String text;
        juce::String expected;
    };

    // Reads one character per element up to the 0 and decodes nothing, which reproduces text whose
    // bytes were each stored as a character.
    const auto fromChars = [] (const juce::juce_wchar* c)
    { return juce::String (juce::CharPointer_UTF32 (c)); };

    const Row rows[] {
        { "plain ASCII", "Threshold", "Threshold" },
        { "empty", "", "" },
        { "en dash bytes", fromChars (enDashBytes), juce::String::charToString (0x2013) },
        { "a lone Latin-1 letter", fromChars (eAcute), fromChars (eAcute) },
        { "a character above 255", fromChars (wide), fromChars (wide) },
        { "bytes of a name", fromChars (nameBytes), juce::String::fromUTF8 ("A\xc3\xa9"
                                                                            "b") },
        { "a sequence cut off", fromChars (cutOff), fromChars (cutOff) },
        { "a lone continuation byte", fromChars (loneContinuation), fromChars (loneContinuation) },
        { "a lead byte above F4", fromChars (overF4), fromChars (overF4) },
    };

    for (const auto& row : rows)
        EXPECT_EQ (repairUtf8 (row.text), row.expected) << row.what;
}

TEST (ParameterLayout, RepairsNamesUnitsAndChoicesButNotIds)
{
    const juce::juce_wchar dashBytes[] { 'a', 0xE2, 0x80, 0x93, 'b', 0 };
    const auto broken = juce::String (juce::CharPointer_UTF32 (dashBytes));
    const auto repaired = juce::String ("a") + juce::String::charToString (0x2013) + "b";

    // The float parameter's id is in the broken form too, and must stay so.
    auto f = makeFloatParam (broken, broken, 0.0f, 1.0f, 0.5f, broken);
    auto c = makeFloatParam ("c", broken, 0.0f, 1.0f, 0.0f, "");
    c.kind = ParamKind::choice;
    c.choices = { broken, "plain" };

    const SpiedShell shell ([&] (ProductDescriptor& d)
                            {
        d.paramSpecs = { f, c };
        d.bypassId = "none"; });

    // The id is the key under which state and automation find the parameter, so repairing it would
    // cut existing sessions off. Hence the broken form must be found and the repaired one must
    // not.
    auto* floatParameter = shell->valueTreeState.getParameter (broken);
    ASSERT_NE (floatParameter, nullptr);
    EXPECT_EQ (shell->valueTreeState.getParameter (repaired), nullptr);
    EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (floatParameter)->paramID, broken);
    EXPECT_EQ (floatParameter->getName (100), repaired);
    EXPECT_EQ (floatParameter->getLabel(), repaired);
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (shell->valueTreeState.getParameter ("c"));
    ASSERT_NE (choice, nullptr);
    EXPECT_EQ (choice->getName (100), repaired);
    // Each choice is repaired on its own: a broken one beside it leaves the plain one as it was.
    EXPECT_EQ (choice->choices[0], repaired);
    EXPECT_EQ (choice->choices[1], "plain");
}

//==============================================================================
TEST (BusLayout, StartsWithTheBusesTheFlagsAskFor)
{
    struct Row
    {
        const char* what;
        std::function<void (ProductDescriptor&)> adjust;
        juce::StringArray inputs;
        juce::StringArray outputs;
        std::vector<bool> inputsEnabled;
    };

    // Where flags are combined, the rows fix which one wins: a synth has no inputs even with a
    // side-chain asked for, and a MIDI effect has no buses at all even when it is also marked as a
    // synth.
    const Row rows[] {
        { "effect", {}, { "Input" }, { "Output" }, { true } },
        { "effect with side-chain", [] (ProductDescriptor& d)
          { d.hasSidechain = true; },
          { "Input", "Sidechain" },
          { "Output" },
          { true, false } },
        { "synth", [] (ProductDescriptor& d)
          { d.isSynth = true; d.hasSidechain = true; },
          {},
          { "Output" },
          {} },
        { "MIDI effect", [] (ProductDescriptor& d)
          { d.isMidiEffect = true; d.isSynth = true; },
          {},
          {},
          {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const SpiedShell shell (row.adjust);

        // The counts are asserted first because the loops dereference a bus for each expected
        // name, and a missing bus would be a null pointer.
        ASSERT_EQ (shell->getBusCount (true), row.inputs.size());
        ASSERT_EQ (shell->getBusCount (false), row.outputs.size());

        for (int i = 0; i < row.inputs.size(); ++i)
        {
            EXPECT_EQ (shell->getBus (true, i)->getName(), row.inputs[i]);
            // A side-chain that starts disabled still has a stereo default layout, the one it
            // takes when the host enables it.
            EXPECT_EQ (shell->getBus (true, i)->getDefaultLayout(), juce::AudioChannelSet::stereo());
            EXPECT_EQ (shell->getBus (true, i)->isEnabled(), row.inputsEnabled[(size_t) i]);
        }

        for (int i = 0; i < row.outputs.size(); ++i)
        {
            EXPECT_EQ (shell->getBus (false, i)->getName(), row.outputs[i]);
            EXPECT_EQ (shell->getBus (false, i)->getDefaultLayout(), juce::AudioChannelSet::stereo());
            EXPECT_TRUE (shell->getBus (false, i)->isEnabled());
        }
    }
}

TEST (BusLayout, AnswersProposedLayoutsByTheRules)
{
    using Set = juce::AudioChannelSet;
    const auto mono = Set::mono();
    const auto stereo = Set::stereo();
    const auto off = Set::disabled();
    const auto surround = Set::create5point1();
    const auto three = Set::discreteChannels (3);
    // Has as many channels as stereo but is a different set, so a check by channel count alone
    // would wrongly accept it.
    const auto twoOther = Set::discreteChannels (2);

    const SpiedShell effect;
    const SpiedShell synth ([] (ProductDescriptor& d)
                            { d.isSynth = true; });
    const SpiedShell midiEffect ([] (ProductDescriptor& d)
                                 { d.isMidiEffect = true; });

    struct Row
    {
        const char* what;
        // A reference, so the three shells above must outlive the table; several rows share each
        // of them.
        const SpiedShell& shell;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };

    // For an effect, the main input and output must each be mono or stereo, with the output no
    // narrower than the input: mono to stereo passes, stereo to mono does not. A second input may
    // be off, mono or stereo. A synth takes no input, and a MIDI effect accepts only layouts
    // without an enabled bus.
    const Row rows[] {
        { "stereo to stereo", effect, layoutOf ({ stereo }, { stereo }), true },
        { "mono to mono", effect, layoutOf ({ mono }, { mono }), true },
        { "mono to stereo", effect, layoutOf ({ mono }, { stereo }), true },
        { "stereo to mono", effect, layoutOf ({ stereo }, { mono }), false },
        { "stereo to nothing", effect, layoutOf ({ stereo }, { off }), false },
        { "nothing to stereo", effect, layoutOf ({ off }, { stereo }), false },
        { "5.1 to 5.1", effect, layoutOf ({ surround }, { surround }), false },
        { "two channels that are not left and right", effect, layoutOf ({ twoOther }, { twoOther }), false },
        { "no buses at all", effect, layoutOf ({}, {}), false },
        { "second input off", effect, layoutOf ({ stereo, off }, { stereo }), true },
        { "second input mono", effect, layoutOf ({ stereo, mono }, { stereo }), true },
        { "second input stereo", effect, layoutOf ({ mono, stereo }, { stereo }), true },
        { "second input of three channels", effect, layoutOf ({ stereo, three }, { stereo }), false },
        { "synth, stereo out", synth, layoutOf ({}, { stereo }), true },
        { "synth, mono out", synth, layoutOf ({}, { mono }), true },
        { "synth, with an input", synth, layoutOf ({ mono }, { stereo }), false },
        { "synth, 5.1 out", synth, layoutOf ({}, { surround }), false },
        { "MIDI effect, nothing", midiEffect, layoutOf ({}, {}), true },
        { "MIDI effect, disabled buses", midiEffect, layoutOf ({ off }, { off }), true },
        { "MIDI effect, an output", midiEffect, layoutOf ({}, { stereo }), false },
    };

    // This only asks and applies nothing, so rows that share a shell cannot influence one another.
    for (const auto& row : rows)
        EXPECT_EQ (row.shell->isBusesLayoutSupported (row.layout), row.accepted) << row.what;
}
} // namespace ob::test
