/*
 * Checks the arithmetic that sizes the editor window, for a page designed at 900 x 560.
 * fitScaleForArea finds the largest scale a display allows, and firstWindowScale and
 * zoomWindowScale take it as their cap. scaledSize turns a scale into pixels, and
 * recordedWindowScale goes back from a width to a scale. The functions depend only on their
 * arguments, so no display is needed.
 */
#include <ObShell/WindowFit.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ob::test
{
namespace
{
constexpr int pageWidth = 900;
constexpr int pageHeight = 560;
const auto nan = std::numeric_limits<double>::quiet_NaN();
const auto inf = std::numeric_limits<double>::infinity();
} // namespace

TEST (WindowFit, LargestScaleFollowsTheTighterSideOfTheUserArea)
{
    // Each side gives a scale and the smaller wins: 1920 x 0.88 / 900 = 1.88 against 1040 x 0.86 /
    // 560 = 1.60. For 400 x 300 the width gives 0.39, which is raised to the floor of 0.4. With no
    // display at all the scale is 1.
    const struct
    {
        std::optional<juce::Rectangle<int>> area;
        double scale;
    } cases[] {
        { juce::Rectangle<int> (0, 0, 1920, 1040), 1040 * 0.86 / 560 },
        { juce::Rectangle<int> (0, 0, 800, 600), 800 * 0.88 / 900 },
        { juce::Rectangle<int> (0, 0, 400, 300), 0.4 },
        { juce::Rectangle<int> (0, 0, 0, 0), 0.4 },
        { std::nullopt, 1.0 },
    };

    // The comparison is exact, so the expected values are written as side x share / design size;
    // another order of operations could differ in the last bit.
    for (const auto& c : cases)
        EXPECT_EQ (fitScaleForArea (c.area, pageWidth, pageHeight), c.scale)
            << (c.area ? c.area->toString() : juce::String ("no display"));
}

TEST (WindowFit, FirstScaleTakesASavedScaleInsideItsBounds)
{
    // A saved scale that is out of bounds or not finite is dropped for 1.0, not clamped: 2.01
    // opens at 1.0, not 2.0. The lower bound excludes 0.39 itself. The fit is applied last, so
    // 1.25 with a fit of 0.4 gives 0.4.
    const struct
    {
        double saved, maxFit, scale;
    } cases[] {
        { 0.0, 10.0, 1.0 },
        { 0.39, 10.0, 1.0 },
        { 0.3901, 10.0, 0.3901 },
        { 2.0, 10.0, 2.0 },
        { 2.0, 1.5, 1.5 },
        { 2.01, 10.0, 1.0 },
        { nan, 10.0, 1.0 },
        { inf, 10.0, 1.0 },
        { -1.0, 10.0, 1.0 },
        { 1.25, 0.4, 0.4 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (firstWindowScale (c.saved, c.maxFit), c.scale) << c.saved << " with fit " << c.maxFit;

    // 800 x 600 with no saved scale.
    const auto first = scaledSize (pageWidth, pageHeight, firstWindowScale (0.0, fitScaleForArea (juce::Rectangle<int> (800, 600), pageWidth, pageHeight)));
    // The width decides: 800 x 0.88 / 900 = 0.7822, so 900 becomes 704 and 560 becomes 438.04,
    // rounded to 438.
    EXPECT_EQ (first, juce::Point<int> (704, 438));
}

TEST (WindowFit, SizesRoundHalvesToEven)
{
    EXPECT_EQ (scaledSize (900, 560, 1.25), juce::Point<int> (1125, 700));
    EXPECT_EQ (scaledSize (5, 7, 0.5), juce::Point<int> (2, 4)); // 2.5 and 3.5
    EXPECT_EQ (scaledSize (900, 560, 0.5), juce::Point<int> (450, 280));
}

TEST (WindowFit, LayoutRecordsTheScaleAboveFiftyPixels)
{
    EXPECT_FALSE (recordedWindowScale (0, pageWidth).has_value());
    EXPECT_FALSE (recordedWindowScale (50, pageWidth).has_value());
    // Recording does not apply the bounds for a saved scale: 51 / 900 is about 0.057, which
    // firstWindowScale would turn down.
    ASSERT_TRUE (recordedWindowScale (51, pageWidth).has_value());
    EXPECT_EQ (*recordedWindowScale (51, pageWidth), 51.0 / 900.0);
    EXPECT_EQ (*recordedWindowScale (1125, pageWidth), 1.25);
}

TEST (WindowFit, ZoomIsClampedThenFitted)
{
    // The request is first held between 0.5 and 4, then capped by the fit. The order shows in 0.1
    // with a fit of 0.4: it is raised to 0.5, then lowered to 0.4. Infinities clamp like any large
    // number, while NaN gives no scale.
    const struct
    {
        double requested, maxFit;
        std::optional<double> scale;
    } cases[] {
        { 1.25, 1.6, 1.25 },
        { 10.0, 1.6, 1.6 },
        { 10.0, 5.0, 4.0 },
        { 0.1, 1.6, 0.5 },
        { 1.0, 1.0, 1.0 },
        { 0.1, 0.4, 0.4 },
        { nan, 1.6, std::nullopt },
        { inf, 1.6, 1.6 },
        { -inf, 1.6, 0.5 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (zoomWindowScale (c.requested, c.maxFit), c.scale) << c.requested << " with fit " << c.maxFit;
}

TEST (WindowFit, LimitsAreTwoFifthsToTwiceTheDesignSize)
{
    const auto limits = windowLimits (pageWidth, pageHeight);
    EXPECT_EQ (limits.minWidth, 360);
    EXPECT_EQ (limits.minHeight, 224);
    EXPECT_EQ (limits.maxWidth, 1800);
    EXPECT_EQ (limits.maxHeight, 1120);

    // Integer arithmetic: the division truncates.
    EXPECT_EQ (windowLimits (901, 563).minWidth, 360);
    // 563 x 2 / 5 is 225.2, cut to 225.
    EXPECT_EQ (windowLimits (901, 563).minHeight, 225);
}
} // namespace ob::test
