/*
 * Checks the pieces that work out how much of the page is visible: on which ticks to measure, how
 * the window widths turn into a clip and a browser scale, and which child windows supply widths.
 * All are free functions fed with plain values, so no window or editor is needed.
 * findBrowserWindows reduces a list of child windows to a pair of widths, or to nothing unless
 * both kinds are present.
 */
#include <ObShell/VisibleShare.h>

#include <gtest/gtest.h>

namespace ob::test
{
TEST (VisibleShare, MeasuresOnTheFirst150TicksThenEvery30th)
{
    for (int tick = 0; tick < 150; ++tick)
        EXPECT_TRUE (isMeasuredTick (tick)) << tick;

    for (int tick = 150; tick < 400; ++tick)
        EXPECT_EQ (isMeasuredTick (tick), tick % 30 == 0) << tick;

    // The loop above repeats the rule as a formula; these two fix it with plain numbers. After
    // tick 150 the next measured one is 180.
    EXPECT_FALSE (isMeasuredTick (151));
    EXPECT_TRUE (isMeasuredTick (180));
}

TEST (VisibleShare, ArithmeticFollowsTheWindowWidths)
{
    // When the first two widths differ, their ratio multiplies the scale: 900 / 600 gives 1.5, and
    // the clip passed in is kept. If the product is out of range, as 3.0 x 1.5 = 4.5 or 1.05 x
    // 0.38 = 0.399, the scale stays and the clip is the smaller of the two widths over the third:
    // 600 / 1200 = 0.5. The clip is held between 0.2 and 1, so 900 / 9000 gives 0.2. Any width
    // under 50 leaves both inputs as they were.
    const struct
    {
        const char* name;
        double a, b, c, browserScale, clip;
        VisibleShare expected;
    } cases[] {
        { "widths agree", 900, 900, 1200, 1.0, 1.0, { 1.0, 0.75, false } },
        { "within 1.5 %", 900, 910, 1200, 1.0, 1.0, { 1.0, 900.0 / 1200.0, false } },
        { "host window narrower", 900, 600, 1200, 1.0, 0.6, { 1.5, 0.6, true } },
        { "rescale out of range", 900, 600, 1200, 3.0, 1.0, { 3.0, 0.5, false } },
        { "content five times as wide", 900, 900, 4500, 1.0, 1.0, { 1.0, 0.2, false } },
        { "content far wider", 900, 900, 9000, 1.0, 1.0, { 1.0, 0.2, false } },
        { "content narrower", 900, 900, 800, 1.0, 0.5, { 1.0, 1.0, false } },
        { "editor 49 wide", 49, 900, 900, 1.0, 0.5, { 1.0, 0.5, false } },
        { "host 49 wide", 900, 49, 900, 1.0, 0.5, { 1.0, 0.5, false } },
        { "content 49 wide", 900, 900, 49, 1.0, 0.5, { 1.0, 0.5, false } },
        { "all 50 wide", 50, 50, 50, 1.0, 0.5, { 1.0, 1.0, false } },
        { "rescale down", 600, 900, 900, 1.0, 1.0, { 600.0 / 900.0, 1.0, true } },
        { "rescale to just below 0.4", 380, 1000, 900, 1.05, 1.0, { 1.05, 380.0 / 900.0, false } },
    };

    for (const auto& c : cases)
    {
        const auto share = measureVisibleShare (c.a, c.b, c.c, c.browserScale, c.clip);
        EXPECT_DOUBLE_EQ (share.browserScale, c.expected.browserScale) << c.name;
        EXPECT_DOUBLE_EQ (share.clip, c.expected.clip) << c.name;
        EXPECT_EQ (share.rescaled, c.expected.rescaled) << c.name;
    }
}

TEST (VisibleShare, NeedsBothRuntimeWindows)
{
    using Windows = std::vector<ChildWindow>;

    EXPECT_FALSE (findBrowserWindows (Windows {}).has_value());
    EXPECT_FALSE (findBrowserWindows (Windows { { "Chrome_WidgetWin_1", 900 } }).has_value());
    // The class name has to match in case as well, so this list holds only one of the two windows.
    EXPECT_FALSE (findBrowserWindows (Windows { { "chrome_widgetwin_0", 900 }, { "Chrome_WidgetWin_1", 900 } }).has_value());

    // The pair is ordered by class, not by place in the list: the 1200 window comes earlier but is
    // second. The first window of each class wins, so 300 and 400 are ignored.
    const auto found = findBrowserWindows (Windows { { "Other", 10 }, { "Chrome_WidgetWin_1", 1200 }, { "Chrome_WidgetWin_0", 900 }, { "Chrome_WidgetWin_0", 300 }, { "Chrome_WidgetWin_1", 400 } });
    ASSERT_TRUE (found.has_value());
    EXPECT_EQ (found->first, 900);
    EXPECT_EQ (found->second, 1200);
}

TEST (VisibleShare, FindsNoRuntimeWindowsOnThisPlatform)
{
#if ! JUCE_WINDOWS
    // The measurement stays idle: clip 1 and browser scale 1 for good.
    int dummy = 0;
    // Any non-null address will do as the window handle here. On Windows this test has no body and
    // passes.
    EXPECT_TRUE (descendantWindows (&dummy).empty());
    EXPECT_FALSE (findBrowserWindows (descendantWindows (&dummy)).has_value());
#endif
}
} // namespace ob::test
