/*
 * Holds the parameter list from makeRuvaParams to a hand-written table, so a changed id, range,
 * default or position fails a test. One test compares whole entries in order; others look up
 * entries by id, tie the model choices to the engine's model table, and check that defaults lie in
 * range. A separate call builds its own list, which is tested by altering one result and reading
 * another. The last test covers the spec factories and a default-constructed spec without using
 * the table.
 */
#include "Plugin.h"

#include "Engine/ModelTraits.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// One expected entry, written as literals so that it doesn't depend on the factories that build
// the real specs. It has no field for choices or display style; the tests check those directly.
struct Row
{
    const char* id;
    const char* name;
    ob::ParamKind kind;
    const char* unit;
    // In plain units for continuous entries. A choice counts from 0 to its last index, so five
    // models give 0 to 4, and a toggle runs from 0 to 1 with 1 meaning on.
    float minValue, maxValue, defaultValue;
};

using K = ob::ParamKind;

// The compressor's parameters in the order of its engine vector.
const Row expectedTable[] = {
    { "thr", "Threshold", K::continuous, "dB", -60.0f, 0.0f, -18.0f },
    { "ratio", "Ratio", K::continuous, "", 1.0f, 20.0f, 3.0f },
    { "att", "Attack", K::continuous, "ms", 0.05f, 250.0f, 10.0f },
    { "rel", "Release", K::continuous, "ms", 10.0f, 2500.0f, 120.0f },
    { "knee", "Knee", K::continuous, "dB", 0.0f, 24.0f, 8.0f },
    { "makeup", "Make-up", K::continuous, "dB", -12.0f, 24.0f, 0.0f },
    { "range", "Range", K::continuous, "dB", 0.0f, 60.0f, 60.0f },
    { "look", "Lookahead", K::continuous, "ms", 0.0f, 20.0f, 0.0f },
    { "scf", "Side-chain low cut", K::continuous, "Hz", 20.0f, 500.0f, 20.0f },
    { "link", "Stereo link", K::continuous, "%", 0.0f, 100.0f, 100.0f },
    { "mix", "Mix", K::continuous, "%", 0.0f, 100.0f, 100.0f },
    { "out", "Output", K::continuous, "dB", -24.0f, 24.0f, 0.0f },
    { "model", "Model", K::choice, "", 0.0f, 4.0f, 0.0f },
    { "autoGain", "Auto gain", K::toggle, "", 0.0f, 1.0f, 1.0f },
    { "autoRel", "Auto release", K::toggle, "", 0.0f, 1.0f, 0.0f },
    { "bypass", "Bypass", K::toggle, "", 0.0f, 1.0f, 0.0f },
};

TEST (ParameterTable, HasSixteenEntriesInEngineOrder)
{
    const auto table = ruva::makeRuvaParams();
    // Fatal, because the loop runs to table.size() and also indexes expectedTable; a longer table
    // would read past the end of the array.
    ASSERT_EQ (table.size(), std::size (expectedTable));

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& spec = table[i];
        const auto& row = expectedTable[i];
        SCOPED_TRACE (testing::Message() << "index " << i << " (" << row.id << ")");

        EXPECT_EQ (spec.id, row.id);
        EXPECT_EQ (spec.name, row.name);
        EXPECT_EQ (spec.kind, row.kind);
        EXPECT_EQ (spec.unit, row.unit);
        // Compared exactly, not within a tolerance: a bound such as 0.05f has to be the same float
        // on both sides.
        EXPECT_EQ (spec.minValue, row.minValue);
        EXPECT_EQ (spec.maxValue, row.maxValue);
        EXPECT_EQ (spec.defaultValue, row.defaultValue);
        EXPECT_EQ (spec.displayStyle, ob::DisplayStyle::fromUnit);

        // A choice entry is skipped here because its list has a test of its own,
        // ModelChoicesAreTheModelTableNames.
        if (spec.kind != ob::ParamKind::choice)
        {
            EXPECT_TRUE (spec.choices.isEmpty());
        }
    }
}

TEST (ParameterTable, IdsSitAtTheirEngineIndices)
{
    const auto table = ruva::makeRuvaParams();
    const std::pair<const char*, int> positions[] = {
        { "thr", 0 },
        { "ratio", 1 },
        { "att", 2 },
        { "rel", 3 },
        { "out", 11 },
        { "model", 12 },
        { "bypass", 15 },
    };

    for (const auto& [id, index] : positions)
    {
        // The init capture [id = id] makes an ordinary variable of the structured binding, which
        // C++17 lambdas can't capture by name. The search stops at the first match, so a duplicate
        // id placed earlier shows up as a wrong index.
        const auto found = std::find_if (table.begin(), table.end(), [id = id] (const auto& s)
                                         { return s.id == id; });
        // Stops before the subtraction below, where a missing id would give the table's size as
        // its index, 16 for the full table.
        ASSERT_NE (found, table.end()) << id;
        EXPECT_EQ (found - table.begin(), index) << id;
    }
}

TEST (ParameterTable, ModelChoicesAreTheModelTableNames)
{
    const auto table = ruva::makeRuvaParams();
    const auto& model = table[12];

    // Has to hold before the loop, which reads choices at each index up to numModels.
    ASSERT_EQ (model.choices.size(), ruva::numModels);
    const char* names[] = { "Clean", "VCA", "FET", "Opto", "Vari-Mu" };

    for (int i = 0; i < ruva::numModels; ++i)
    {
        // The literal pins the wording and order; the next line ties the same entry to the
        // engine's table, so renaming a model in both places still fails here.
        EXPECT_EQ (model.choices[i], names[i]) << "choice " << i;
        EXPECT_EQ (model.choices[i], ruva::modelTable[(size_t) i].name) << "choice " << i;
    }

    EXPECT_EQ (model.maxValue, (float) (ruva::numModels - 1));
    EXPECT_EQ (model.defaultValue, 0.0f);
}

TEST (ParameterTable, DefaultsSwitchTheOptionalStagesOff)
{
    const auto table = ruva::makeRuvaParams();
    // Returns a reference into the local table and dereferences the search result directly, so it
    // must be given an id that the table contains.
    const auto at = [&table] (const char* id) -> const ob::ParamSpec&
    {
        return *std::find_if (table.begin(), table.end(), [id] (const auto& s)
                              { return s.id == id; });
    };

    // Full range, full link and fully wet sit at their maxima...
    for (const auto* id : { "range", "link", "mix" })
        EXPECT_EQ (at (id).defaultValue, at (id).maxValue) << id;

    // ...no lookahead and no side-chain high-pass at their minima.
    for (const auto* id : { "look", "scf" })
        EXPECT_EQ (at (id).defaultValue, at (id).minValue) << id;

    // Covers the entries not named above as well, with both ends allowed: thr passes as -60 <= -18
    // <= 0, and look passes with its default equal to its minimum.
    for (const auto& spec : table)
    {
        EXPECT_GE (spec.defaultValue, spec.minValue) << spec.id;
        EXPECT_LE (spec.defaultValue, spec.maxValue) << spec.id;
    }
}

TEST (ParameterTable, EveryCallBuildsAFreshList)
{
    auto first = ruva::makeRuvaParams();
    // Changes a number and a nested list, so that sharing of either between calls would show in
    // the second result.
    first[0].minValue = 123.0f;
    first[12].choices.clear();

    const auto second = ruva::makeRuvaParams();
    EXPECT_EQ (second[0].minValue, -60.0f);
    EXPECT_EQ (second[12].choices.size(), 5);
}

TEST (ParamFactories, FillTheirFields)
{
    const auto f = ob::makeFloatParam ("id", "Name", -1.0f, 2.0f, 0.5f, "Hz");
    EXPECT_EQ (f.id, "id");
    EXPECT_EQ (f.name, "Name");
    EXPECT_EQ (f.kind, ob::ParamKind::continuous);
    EXPECT_EQ (f.minValue, -1.0f);
    EXPECT_EQ (f.maxValue, 2.0f);
    EXPECT_EQ (f.defaultValue, 0.5f);
    EXPECT_TRUE (f.choices.isEmpty());
    EXPECT_EQ (f.unit, "Hz");
    EXPECT_EQ (f.displayStyle, ob::DisplayStyle::fromUnit);

    // Both states are built because the bool becomes a float default: true gives 1.0f and false
    // gives 0.0f, over the same 0 to 1 range.
    for (const bool on : { true, false })
    {
        const auto b = ob::makeBoolParam ("t", "Toggle", on);
        EXPECT_EQ (b.id, "t");
        EXPECT_EQ (b.name, "Toggle");
        EXPECT_EQ (b.kind, ob::ParamKind::toggle);
        EXPECT_EQ (b.minValue, 0.0f);
        EXPECT_EQ (b.maxValue, 1.0f);
        EXPECT_EQ (b.defaultValue, on ? 1.0f : 0.0f);
        EXPECT_TRUE (b.choices.isEmpty());
        EXPECT_TRUE (b.unit.isEmpty());
        EXPECT_EQ (b.displayStyle, ob::DisplayStyle::fromUnit);
    }

    // Built without a factory, so these values come from the type itself: continuous, 0 to 1,
    // default 0.
    const ob::ParamSpec unset;
    EXPECT_TRUE (unset.id.isEmpty());
    EXPECT_EQ (unset.kind, ob::ParamKind::continuous);
    EXPECT_EQ (unset.minValue, 0.0f);
    EXPECT_EQ (unset.maxValue, 1.0f);
    EXPECT_EQ (unset.defaultValue, 0.0f);
    EXPECT_EQ (unset.displayStyle, ob::DisplayStyle::fromUnit);
}
} // namespace
