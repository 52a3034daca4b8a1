#include <ObShell/ParamSpec.h>

#include <gtest/gtest.h>

#include <limits>

namespace
{
const auto attack = ob::makeFloatParam ("att", "Attack", 0.05f, 250.0f, 10.0f, "ms");
const auto release = ob::makeFloatParam ("rel", "Release", 10.0f, 2500.0f, 120.0f, "ms");
const auto threshold = ob::makeFloatParam ("thr", "Threshold", -60.0f, 0.0f, -18.0f, "dB");
const auto seconds = ob::makeFloatParam ("hold", "Hold", 0.0f, 10.0f, 1.0f, "s");
const auto frequency = ob::makeFloatParam ("freq", "Frequency", 20.0f, 20000.0f, 1000.0f, "Hz");
const auto ratio = ob::makeFloatParam ("ratio", "Ratio", 1.0f, 20.0f, 3.0f, {});

struct TextCase
{
    const ob::ParamSpec* spec;
    const char* text;
    float expected;
};

TEST (ValueFromText, ReadsTypedNumbersUnitsAndSuffixes)
{
    const TextCase cases[] = {
        // Seconds typed into a millisecond parameter, in the ways people write them.
        { &release, "0.5 s", 500.0f },
        { &release, "0.5s", 500.0f },
        { &release, "  0.5 S  ", 500.0f },
        { &release, "2 sec", 2000.0f },
        { &release, "2 seconds", 2000.0f },
        { &release, "1.5SEC", 1500.0f },
        // The unit repeated, or none at all.
        { &release, "12 ms", 12.0f },
        { &release, "12ms", 12.0f },
        { &release, "12", 12.0f },
        { &release, "+300", 300.0f },
        // k multiplies whatever the unit.
        { &release, "1k", 1000.0f },
        { &release, "1.2K", 1200.0f },
        { &attack, "1k", 250.0f },
        { &frequency, "2k", 2000.0f },
        { &frequency, "2 kHz", 2000.0f },
        { &frequency, "1.5khz", 1500.0f },
        { &frequency, "440 Hz", 440.0f },
        { &threshold, "-1k", -60.0f },
        // Milliseconds typed into a seconds parameter.
        { &seconds, "250 ms", 0.25f },
        { &seconds, "250 msec", 0.25f },
        { &seconds, "2 s", 2.0f },
        { &seconds, "0.5", 0.5f },
        // Negative numbers with a repeated unit; a decimal comma ends the number.
        { &threshold, "-12 dB", -12.0f },
        { &threshold, "-12db", -12.0f },
        { &threshold, "  -6.5  DB ", -6.5f },
        { &attack, "1,5 ms", 1.0f },
        { &release, "0,5 s", 10.0f },
        // An exponent is read by the number reader but is not a scaling suffix.
        { &release, "1e3", 1000.0f },
        { &ratio, "1.5e1", 15.0f },
        { &release, "5e-1 s", 10.0f },
        // Text without a number reads as 0, then the range applies.
        { &release, "abc", 10.0f },
        { &release, "", 10.0f },
        { &release, "   ", 10.0f },
        { &release, "ms", 10.0f },
        { &threshold, "abc", 0.0f },
        // Out of range.
        { &attack, "300", 250.0f },
        { &attack, "0.01", 0.05f },
        { &release, "9999", 2500.0f },
        { &release, "-5", 10.0f },
        { &threshold, "-100 dB", -60.0f },
        { &threshold, "5", 0.0f },
        { &ratio, "0.5", 1.0f },
        // What the number reader takes as infinite or not a number.
        { &release, "inf", 2500.0f },
        { &release, "+INF", 2500.0f },
        { &release, "-inf", 10.0f },
        { &release, "1e400", 2500.0f },
        { &release, "-1e400 ms", 10.0f },
        { &release, "1e300 s", 2500.0f },
        { &release, "nan", 120.0f },
        { &release, "NaN ms", 120.0f },
        { &release, "-nan", 120.0f },
        { &threshold, "nan dB", -18.0f },
        { &attack, "nan", 10.0f },
    };

    for (const auto& c : cases)
    {
        const auto fromText = ob::valueFromText (*c.spec);
        EXPECT_EQ (fromText (c.text), c.expected) << "text \"" << c.text << "\" on " << c.spec->id;
    }
}

TEST (ValueFromText, NotANumberFallsBackToADefaultInsideTheRange)
{
    // A spec whose default lies outside its own range still gives a value inside it.
    auto odd = release;
    odd.defaultValue = 5000.0f;
    EXPECT_EQ (ob::valueFromText (odd) ("nan"), 2500.0f);

    odd.defaultValue = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (ob::valueFromText (odd) ("nan"), 10.0f);
}

TEST (ValueFromText, KeepsItsOwnCopyOfTheSpec)
{
    auto spec = std::make_unique<ob::ParamSpec> (release);
    const auto fromText = ob::valueFromText (*spec);
    spec->maxValue = 1.0f;
    spec->unit = "s";
    spec.reset();

    EXPECT_EQ (fromText ("0.5 s"), 500.0f);
    EXPECT_EQ (fromText ("99999"), 2500.0f);
}

struct FormatCase
{
    float value;
    const char* expected;
};

TEST (ValueToText, WritesTheNumberWithPrecisionByMagnitude)
{
    const FormatCase cases[] = {
        // 100 and above: an integer, halves to the even neighbour.
        { 2500.0f, "2500" },
        { 120.0f, "120" },
        { 100.0f, "100" },
        { 250.0f, "250" },
        { 100.5f, "100" },
        { 101.5f, "102" },
        { 102.5f, "102" },
        { 100.49f, "100" },
        { 100.51f, "101" },
        { -100.5f, "-100" },
        { -101.5f, "-102" },
        { -120.0f, "-120" },
        { 1000.4f, "1000" },
        { 123456.0f, "123456" },
        // 10 to below 100: one decimal.
        { 99.5f, "99.5" },
        { -18.0f, "-18.0" },
        { 10.0f, "10.0" },
        { -10.0f, "-10.0" },
        { 24.0f, "24.0" },
        { -60.0f, "-60.0" },
        { 12.34f, "12.3" },
        { 99.96f, "100.0" },
        // Below 10: two decimals.
        { 9.99f, "9.99" },
        { 0.05f, "0.05" },
        { -0.5f, "-0.50" },
        { 3.0f, "3.00" },
        { 0.0f, "0.00" },
        { 1.234f, "1.23" },
        { -9.5f, "-9.50" },
    };

    const auto toText = ob::valueToText (release);

    for (const auto& c : cases)
        EXPECT_EQ (toText (c.value, 100), juce::String (c.expected)) << "value " << c.value;
}

TEST (ValueToText, IgnoresTheLengthLimitAndNeverAppendsTheUnit)
{
    for (const auto* spec : { &release, &threshold, &frequency, &ratio })
    {
        const auto toText = ob::valueToText (*spec);
        EXPECT_EQ (toText (2500.0f, 2), "2500") << spec->id;
        EXPECT_EQ (toText (-18.0f, 0), "-18.0") << spec->id;
        EXPECT_EQ (toText (0.05f, 1), "0.05") << spec->id;
    }
}

TEST (ValueToText, ReadsBackThroughValueFromText)
{
    // What the host shows is what the user can type back in, to the shown precision.
    const float values[] = { -60.0f, -18.0f, -0.5f, 0.0f, 0.05f, 3.0f, 9.99f, 10.0f, 99.5f, 120.0f, 2500.0f };

    for (const auto value : values)
    {
        auto spec = ob::makeFloatParam ("x", "X", -100.0f, 3000.0f, 0.0f, "ms");
        const auto text = ob::valueToText (spec) (value, 100);
        EXPECT_FLOAT_EQ (ob::valueFromText (spec) (text + " ms"), value) << "value " << value << " as " << text;
    }
}
} // namespace
