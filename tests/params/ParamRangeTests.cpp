/*
 * Checks how a parameter's unit, range and kind select a display style, and how that style shapes
 * the mapping between real values and host proportions from 0 to 1. The spec builders feed tables
 * of cases; the range tables run through check, which compares exactly or within a tolerance.
 * Later tests sweep whole ranges, looking for results outside the limits and for losses on a round
 * trip. Each mapping function is made from a spec and then called with a range start, a range end
 * and the input, of which the first two must have no influence.
 */
#include "Plugin.h"

#include <ObShell/ParamSpec.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr auto inf = std::numeric_limits<float>::infinity();
const auto nan = std::numeric_limits<float>::quiet_NaN();

// Id and name are the same for every spec, as only range, default and unit matter to these tests.
ob::ParamSpec floatSpec (float lo, float hi, float def, const char* unit)
{
    return ob::makeFloatParam ("p", "P", lo, hi, def, unit);
}

// Takes the spec by value and changes that copy, so calls can be nested, as in ofKind (styled
// (...), ...), without touching a shared spec.
ob::ParamSpec styled (ob::ParamSpec spec, ob::DisplayStyle style)
{
    spec.displayStyle = style;
    return spec;
}

ob::ParamSpec ofKind (ob::ParamSpec spec, ob::ParamKind kind)
{
    spec.kind = kind;
    return spec;
}

// Used for failure messages only. The switch has no default branch, so a compiler can warn when a
// style is added, and a value outside the enumeration falls through to "?".
const char* styleName (ob::DisplayStyle s)
{
    switch (s)
    {
        case ob::DisplayStyle::fromUnit:
            return "fromUnit";
        case ob::DisplayStyle::generic:
            return "generic";
        case ob::DisplayStyle::frequency:
            return "frequency";
        case ob::DisplayStyle::time:
            return "time";
        case ob::DisplayStyle::level:
            return "level";
    }
    return "?";
}

TEST (EffectiveDisplayStyle, FollowsUnitRangeAndKind)
{
    using S = ob::DisplayStyle;
    using K = ob::ParamKind;

    struct Case
    {
        const char* label;
        ob::ParamSpec spec;
        S expected;
    };

    // The cases fix an order of precedence. A toggle or choice, or a range that is empty or
    // reversed, is generic even with a stored style; next a stored style beats the unit; the unit
    // decides last, ignoring case and outer spaces. Frequency also needs a minimum above 0, stored
    // or not, whereas time may start at 0: "Hz" on 0 to 500 is generic, but "ms" on 0 to 20 is
    // time.
    const Case cases[] = {
        { "ms", floatSpec (0.05f, 250.0f, 10.0f, "ms"), S::time },
        { "' MS ' trimmed and lower-cased", floatSpec (0.05f, 250.0f, 10.0f, " MS "), S::time },
        { "s", floatSpec (0.0f, 10.0f, 1.0f, "s"), S::time },
        { "sec", floatSpec (0.0f, 10.0f, 1.0f, "sec"), S::time },
        { "SEC", floatSpec (0.0f, 10.0f, 1.0f, "SEC"), S::time },
        { "seconds is not a time unit", floatSpec (0.0f, 10.0f, 1.0f, "seconds"), S::generic },
        { "ms on a range from 0", floatSpec (0.0f, 20.0f, 0.0f, "ms"), S::time },
        { "Hz", floatSpec (20.0f, 500.0f, 20.0f, "Hz"), S::frequency },
        { "kHz", floatSpec (20.0f, 500.0f, 20.0f, "kHz"), S::frequency },
        { "Hz from 0", floatSpec (0.0f, 500.0f, 20.0f, "Hz"), S::generic },
        { "Hz from below 0", floatSpec (-10.0f, 500.0f, 20.0f, "Hz"), S::generic },
        { "Hz on an empty range", floatSpec (20.0f, 20.0f, 20.0f, "Hz"), S::generic },
        { "Hz on a reversed range", floatSpec (500.0f, 20.0f, 20.0f, "Hz"), S::generic },
        { "dB", floatSpec (-60.0f, 0.0f, -18.0f, "dB"), S::level },
        { "' db '", floatSpec (-60.0f, 0.0f, -18.0f, " db "), S::level },
        { "%", floatSpec (0.0f, 100.0f, 100.0f, "%"), S::generic },
        { "empty unit", floatSpec (1.0f, 20.0f, 3.0f, ""), S::generic },
        { "unknown unit", floatSpec (1.0f, 20.0f, 3.0f, "x"), S::generic },
        { "ms on an empty range", floatSpec (5.0f, 5.0f, 5.0f, "ms"), S::generic },
        { "dB on a reversed range", floatSpec (0.0f, -60.0f, -18.0f, "dB"), S::generic },
        { "toggle with a time unit", ofKind (floatSpec (0.0f, 1.0f, 0.0f, "ms"), K::toggle), S::generic },
        { "choice with a frequency unit", ofKind (floatSpec (20.0f, 500.0f, 20.0f, "Hz"), K::choice), S::generic },
        { "stored level beats the unit", styled (floatSpec (0.05f, 250.0f, 10.0f, "ms"), S::level), S::level },
        { "stored generic beats the unit", styled (floatSpec (20.0f, 500.0f, 20.0f, "Hz"), S::generic), S::generic },
        { "stored time without a unit", styled (floatSpec (0.0f, 20.0f, 0.0f, ""), S::time), S::time },
        { "stored frequency from 0", styled (floatSpec (0.0f, 500.0f, 20.0f, ""), S::frequency), S::generic },
        { "stored frequency", styled (floatSpec (20.0f, 500.0f, 20.0f, "%"), S::frequency), S::frequency },
        { "stored time on an empty range", styled (floatSpec (1.0f, 1.0f, 1.0f, "ms"), S::time), S::generic },
        { "stored time on a toggle", ofKind (styled (floatSpec (0.0f, 1.0f, 0.0f, ""), S::time), K::toggle), S::generic },
    };

    for (const auto& c : cases)
    {
        const auto style = c.spec.effectiveDisplayStyle();
        EXPECT_EQ (style, c.expected) << c.label << ": got " << styleName (style);
    }
}

TEST (EffectiveDisplayStyle, OfTheProductTable)
{
    using S = ob::DisplayStyle;
    // Rows follow the order of the engine table and the ids are compared too, so moving a
    // parameter fails here even if its style stays the same.
    const std::pair<const char*, S> expected[] = {
        { "thr", S::level },
        { "ratio", S::generic },
        { "att", S::time },
        { "rel", S::time },
        { "knee", S::level },
        { "makeup", S::level },
        { "range", S::level },
        { "look", S::time },
        { "scf", S::frequency },
        { "link", S::generic },
        { "mix", S::generic },
        { "out", S::level },
        { "model", S::generic },
        { "autoGain", S::generic },
        { "autoRel", S::generic },
        { "bypass", S::generic },
    };

    const auto table = ruva::makeRuvaParams();
    // Asserted because the loop indexes expected by the table's size.
    ASSERT_EQ (table.size(), std::size (expected));

    for (size_t i = 0; i < table.size(); ++i)
    {
        EXPECT_EQ (table[i].id, expected[i].first);
        EXPECT_EQ (table[i].effectiveDisplayStyle(), expected[i].second) << table[i].id;
    }
}

// The specs the range cases below run on, with the mapping their style gives.
const auto attack = floatSpec (0.05f, 250.0f, 10.0f, "ms"); // logarithmic
const auto release = floatSpec (10.0f, 2500.0f, 120.0f, "ms"); // logarithmic
// The geometric middle is a round number, sqrt (20 * 500) = 100, which makes this spec handy for
// checking proportion 0.5.
const auto lowCut = floatSpec (20.0f, 500.0f, 20.0f, "Hz"); // logarithmic
// Starting at 0 rules out a logarithm, since value / 0 has no finite result; the square law covers
// such time ranges instead.
const auto lookahead = floatSpec (0.0f, 20.0f, 0.0f, "ms"); // square law
const auto threshold = floatSpec (-60.0f, 0.0f, -18.0f, "dB"); // linear
const auto ratio = floatSpec (1.0f, 20.0f, 3.0f, ""); // linear
const auto output = floatSpec (-24.0f, 24.0f, 0.0f, "dB"); // linear
// With no span, a plain mapping would divide by zero, so this spec tests the separate treatment of
// that case.
const auto flat = floatSpec (5.0f, 5.0f, 5.0f, "ms"); // empty range

// Reference result in double, worked out independently of the code under test. Value and lo must
// be positive and hi must differ from lo. For 120 between 10 and 2500 it gives ln 12 / ln 250,
// about 0.45.
double logProportion (double value, double lo, double hi)
{
    return std::log (value / lo) / std::log (hi / lo);
}

struct RangeCase
{
    const char* label;
    // Points to one of the specs above, which live as long as the program, so the tables can share
    // them without copies.
    const ob::ParamSpec* spec;
    float input;
    float expected;
    float tolerance; // 0: exact
};

// A NaN result fails in both branches, because it equals nothing and its distance from the
// expected value is never within a tolerance.
void check (const RangeCase& c, float got)
{
    if (c.tolerance == 0.0f)
        EXPECT_EQ (got, c.expected) << c.label << " (input " << c.input << ")";
    else
        EXPECT_NEAR (got, c.expected, c.tolerance) << c.label << " (input " << c.input << ")";
}

TEST (SnapToLegalValue, ClampsToTheSpecsRangeOnly)
{
    // Values inside the range come back unchanged, 123.456 included, so there is no step size.
    // Infinities clamp like other large values, while NaN, which can't be ordered against the
    // limits, becomes the spec's default.
    const RangeCase cases[] = {
        { "inside", &release, 120.0f, 120.0f, 0 },
        { "between any two values", &release, 123.456f, 123.456f, 0 },
        { "minimum", &release, 10.0f, 10.0f, 0 },
        { "maximum", &release, 2500.0f, 2500.0f, 0 },
        { "below", &release, 5.0f, 10.0f, 0 },
        { "above", &release, 3000.0f, 2500.0f, 0 },
        { "+inf", &release, inf, 2500.0f, 0 },
        { "-inf", &release, -inf, 10.0f, 0 },
        { "NaN gives the default", &release, nan, 120.0f, 0 },
        { "NaN on threshold", &threshold, nan, -18.0f, 0 },
        { "negative range", &threshold, -61.0f, -60.0f, 0 },
        { "lowest float", &threshold, -std::numeric_limits<float>::max(), -60.0f, 0 },
    };

    for (const auto& c : cases)
    {
        // JUCE's own range arguments must not matter.
        check (c, ob::snapToLegalValue (*c.spec) (0.0f, 1.0f, c.input));
        // If the range arguments were used, the call above would cut 120 down to 1, and this one
        // would compare against NaN.
        check (c, ob::snapToLegalValue (*c.spec) (nan, nan, c.input));
    }
}

TEST (ConvertTo0to1, MapsEachStyleAndKeepsEveryResultInside)
{
    // The lower limit is given as 0.05f because that is the minimum the spec stores; the double
    // 0.05 is a slightly different number.
    const auto attackDefault = (float) logProportion (10.0, 0.05f, 250.0);
    const auto releaseDefault = (float) logProportion (120.0, 10.0, 2500.0);
    constexpr float tight = 1.0e-6f;

    // Worked examples: 5 ms of lookahead is sqrt (5 / 20) = 0.5; a threshold of -18 is (-18 + 60)
    // / 60 = 0.7; a ratio of 3 is (3 - 1) / 19. Inputs beyond the limits give exactly 0 or 1, and
    // NaN gives the proportion of the default.
    const RangeCase cases[] = {
        // Logarithmic.
        { "attack default", &attack, 10.0f, attackDefault, tight },
        { "release default", &release, 120.0f, releaseDefault, tight },
        { "release geometric middle", &release, 158.113883f, 0.5f, tight },
        { "low cut 100 Hz", &lowCut, 100.0f, 0.5f, tight },
        { "attack minimum", &attack, 0.05f, 0.0f, 0 },
        { "attack maximum", &attack, 250.0f, 1.0f, 0 },
        { "release minimum", &release, 10.0f, 0.0f, 0 },
        { "release maximum", &release, 2500.0f, 1.0f, 0 },
        { "attack below", &attack, 0.0f, 0.0f, 0 },
        { "attack far below", &attack, -100.0f, 0.0f, 0 },
        { "attack above", &attack, 1000.0f, 1.0f, 0 },
        { "attack +inf", &attack, inf, 1.0f, 0 },
        { "attack -inf", &attack, -inf, 0.0f, 0 },
        { "attack NaN", &attack, nan, attackDefault, tight },
        { "release NaN", &release, nan, releaseDefault, tight },
        // Square law.
        { "lookahead 5 ms", &lookahead, 5.0f, 0.5f, tight },
        { "lookahead 20 ms", &lookahead, 20.0f, 1.0f, 0 },
        { "lookahead 0 ms", &lookahead, 0.0f, 0.0f, 0 },
        { "lookahead below", &lookahead, -3.0f, 0.0f, 0 },
        { "lookahead +inf", &lookahead, inf, 1.0f, 0 },
        { "lookahead NaN", &lookahead, nan, 0.0f, 0 },
        // Linear.
        { "threshold default", &threshold, -18.0f, 0.7f, tight },
        { "threshold minimum", &threshold, -60.0f, 0.0f, 0 },
        { "threshold maximum", &threshold, 0.0f, 1.0f, 0 },
        { "threshold above", &threshold, 12.0f, 1.0f, 0 },
        { "threshold -inf", &threshold, -inf, 0.0f, 0 },
        { "threshold NaN", &threshold, nan, 0.7f, tight },
        { "ratio default", &ratio, 3.0f, 2.0f / 19.0f, tight },
        { "output default", &output, 0.0f, 0.5f, 0 },
        { "output NaN", &output, nan, 0.5f, 0 },
        { "output +inf", &output, inf, 1.0f, 0 },
        // An empty range maps everything to 0.
        { "flat inside", &flat, 5.0f, 0.0f, 0 },
        { "flat above", &flat, 50.0f, 0.0f, 0 },
        { "flat NaN", &flat, nan, 0.0f, 0 },
    };

    for (const auto& c : cases)
    {
        check (c, ob::convertTo0to1 (*c.spec) (0.0f, 1.0f, c.input));
        // The second range is wide enough to contain most inputs but bears no relation to the
        // specs, so using it would shift the results.
        check (c, ob::convertTo0to1 (*c.spec) (-1000.0f, 1000.0f, c.input));
    }
}

TEST (ConvertFrom0to1, MapsEachStyleAndKeepsEveryResultInside)
{
    // The inverse mappings: release at 0.5 is 10 * sqrt (250), about 158.11, and lookahead at 0.5
    // is 20 * 0.5 * 0.5 = 5. Proportions outside 0 to 1 are limited first, so 7 gives the maximum.
    // NaN must return the default exactly, even on logarithmic specs, where a detour through its
    // proportion could round.
    const RangeCase cases[] = {
        // Logarithmic.
        { "attack 0", &attack, 0.0f, 0.05f, 0 },
        { "attack 1", &attack, 1.0f, 250.0f, 0 },
        { "release 0", &release, 0.0f, 10.0f, 0 },
        { "release 1", &release, 1.0f, 2500.0f, 0 },
        { "release middle", &release, 0.5f, 158.113883f, 2.0e-4f },
        { "low cut middle", &lowCut, 0.5f, 100.0f, 1.0e-4f },
        { "attack below 0", &attack, -0.5f, 0.05f, 0 },
        { "attack above 1", &attack, 1.5f, 250.0f, 0 },
        { "attack +inf", &attack, inf, 250.0f, 0 },
        { "attack -inf", &attack, -inf, 0.05f, 0 },
        { "attack NaN", &attack, nan, 10.0f, 0 },
        { "release NaN", &release, nan, 120.0f, 0 },
        // Square law.
        { "lookahead middle", &lookahead, 0.5f, 5.0f, 0 },
        { "lookahead 0", &lookahead, 0.0f, 0.0f, 0 },
        { "lookahead 1", &lookahead, 1.0f, 20.0f, 0 },
        { "lookahead above 1", &lookahead, 7.0f, 20.0f, 0 },
        { "lookahead NaN", &lookahead, nan, 0.0f, 0 },
        // Linear.
        { "threshold 0.7", &threshold, 0.7f, -18.0f, 1.0e-5f },
        { "threshold 0", &threshold, 0.0f, -60.0f, 0 },
        { "threshold 1", &threshold, 1.0f, 0.0f, 0 },
        { "threshold below 0", &threshold, -2.0f, -60.0f, 0 },
        { "threshold +inf", &threshold, inf, 0.0f, 0 },
        { "threshold -inf", &threshold, -inf, -60.0f, 0 },
        { "threshold NaN", &threshold, nan, -18.0f, 0 },
        { "ratio 1", &ratio, 1.0f, 20.0f, 0 },
        { "output middle", &output, 0.5f, 0.0f, 0 },
        { "output NaN", &output, nan, 0.0f, 0 },
        { "flat", &flat, 0.5f, 5.0f, 0 },
    };

    for (const auto& c : cases)
    {
        check (c, ob::convertFrom0to1 (*c.spec) (0.0f, 1.0f, c.input));
        // Here the range is reversed as well, which would upset any clamping that relied on it.
        check (c, ob::convertFrom0to1 (*c.spec) (100.0f, -100.0f, c.input));
    }
}

TEST (RangeFunctions, StayInsideTheRangeOnAwkwardRanges)
{
    // Ranges whose ends are not exact in float, where rounding could step outside.
    const ob::ParamSpec specs[] = {
        floatSpec (0.1f, 0.7f, 0.3f, ""),
        floatSpec (-0.3f, 0.1f, 0.0f, "dB"),
        floatSpec (0.01f, 0.03f, 0.02f, "ms"),
        floatSpec (0.0f, 0.3f, 0.1f, "s"),
        floatSpec (3.3f, 33333.3f, 1000.0f, "Hz"),
        floatSpec (-100.0f, -35.7f, -50.0f, "dB"), // (max - min) + min lands above max in float
    };

    for (const auto& spec : specs)
    {
        const auto from = ob::convertFrom0to1 (spec);
        const auto to = ob::convertTo0to1 (spec);

        // A logarithmic map meets both ends exactly; the others only stay inside.
        if (spec.unit == "ms" || spec.unit == "Hz")
        {
            // The 0 and 1 in front are the ignored range arguments; the last argument is the
            // proportion.
            EXPECT_EQ (from (0.0f, 1.0f, 0.0f), spec.minValue) << spec.unit;
            EXPECT_EQ (from (0.0f, 1.0f, 1.0f), spec.maxValue) << spec.unit;
        }

        // Runs from -0.01 to 1.01, so ten steps on either side lie outside the valid proportions
        // and need clamping.
        for (int i = -10; i <= 1010; ++i)
        {
            const auto p = (float) i / 1000.0f;
            const auto v = from (0.0f, 1.0f, p);
            EXPECT_GE (v, spec.minValue) << spec.unit << " proportion " << p;
            EXPECT_LE (v, spec.maxValue) << spec.unit << " proportion " << p;

            // The value is spread linearly whatever the style, so it leaves the range at both
            // ends. For 3.3 to 33333.3 the first one is about -330, which must be limited before
            // any logarithm is taken.
            const auto q = to (0.0f, 1.0f, spec.minValue + (spec.maxValue - spec.minValue) * p);
            EXPECT_GE (q, 0.0f) << spec.unit << " value at " << p;
            EXPECT_LE (q, 1.0f) << spec.unit << " value at " << p;
        }
    }
}

TEST (RangeFunctions, KeepTheirOwnCopyOfTheSpec)
{
    // The source spec is first overwritten with threshold and then freed. A function that held a
    // reference would see -60 to 0, or freed memory, whereas the results below are those of
    // release.
    auto spec = std::make_unique<ob::ParamSpec> (release);
    const auto to = ob::convertTo0to1 (*spec);
    const auto from = ob::convertFrom0to1 (*spec);
    const auto snap = ob::snapToLegalValue (*spec);
    *spec = threshold;
    spec.reset();

    EXPECT_EQ (to (0.0f, 1.0f, 2500.0f), 1.0f);
    EXPECT_EQ (from (0.0f, 1.0f, 0.0f), 10.0f);
    EXPECT_EQ (snap (0.0f, 1.0f, 5000.0f), 2500.0f);
}

// Tolerance of a round trip: the proportion is a float, so a logarithmic map loses a few parts
// in ten million of the value, a linear one of the span.
float roundTripTolerance (const ob::ParamSpec& spec, float value)
{
    const auto style = spec.effectiveDisplayStyle();
    // Repeats the rule for choosing a logarithm: frequency, or time with a minimum above 0. A time
    // range from 0 follows the square law and is measured by its span, like a linear one.
    const auto logarithmic = style == ob::DisplayStyle::frequency || (style == ob::DisplayStyle::time && spec.minValue > 0.0f);
    // For release this allows 0.005 at 2500 but only 0.00002 at 10, because the error grows with
    // the value. For threshold it is 0.00012 everywhere, from its span of 60.
    return logarithmic ? 2.0e-6f * std::abs (value) : 2.0e-6f * (spec.maxValue - spec.minValue);
}

TEST (RangeFunctions, RoundTripEveryHostParameterAcrossItsRange)
{
    const auto descriptor = ruva::makeProductDescriptor();

    for (const auto& spec : descriptor.paramSpecs)
    {
        const auto to = ob::convertTo0to1 (spec);
        const auto from = ob::convertFrom0to1 (spec);
        constexpr int steps = 2000;

        for (int i = 0; i <= steps; ++i)
        {
            // Evenly spaced values, both ends included, giving 2001 points for each parameter.
            const auto value = spec.minValue + (spec.maxValue - spec.minValue) * (float) i / (float) steps;
            const auto proportion = to (0.0f, 1.0f, value);
            const auto back = from (0.0f, 1.0f, proportion);
            EXPECT_NEAR (back, value, roundTripTolerance (spec, value)) << spec.id << " value " << value;

            const auto p = (float) i / (float) steps;
            // The opposite direction, from proportion to value and back. Its tolerance is the same
            // for every style, as both ends of this trip are proportions.
            EXPECT_NEAR (to (0.0f, 1.0f, from (0.0f, 1.0f, p)), p, 1.0e-6f) << spec.id << " proportion " << p;
        }

        // The ends and the default are exact or nearly so.
        EXPECT_EQ (from (0.0f, 1.0f, to (0.0f, 1.0f, spec.minValue)), spec.minValue) << spec.id;
        // The maximum maps to 1 and 1 maps back to the stored maximum, so no tolerance is needed;
        // the default passes through rounded arithmetic and gets one.
        EXPECT_EQ (from (0.0f, 1.0f, to (0.0f, 1.0f, spec.maxValue)), spec.maxValue) << spec.id;
        EXPECT_NEAR (from (0.0f, 1.0f, to (0.0f, 1.0f, spec.defaultValue)), spec.defaultValue, roundTripTolerance (spec, spec.defaultValue))
            << spec.id;
    }
}

TEST (RangeFunctions, RoundTripEveryContinuousEngineParameter)
{
    for (const auto& spec : ruva::makeRuvaParams())
    {
        // Only continuous parameters are swept: the in-between values used below have no meaning
        // for a toggle or a choice.
        if (spec.kind != ob::ParamKind::continuous)
            continue;

        const auto to = ob::convertTo0to1 (spec);
        const auto from = ob::convertFrom0to1 (spec);

        for (int i = 0; i <= 500; ++i)
        {
            const auto value = spec.minValue + (spec.maxValue - spec.minValue) * (float) i / 500.0f;
            // Covers the full engine table, including parameters the host never sees, such as the
            // lookahead with its square law.
            EXPECT_NEAR (from (0.0f, 1.0f, to (0.0f, 1.0f, value)), value, roundTripTolerance (spec, value))
                << spec.id << " value " << value;
        }
    }
}
} // namespace
