#include "EngineTestSupport.h"

#include <gtest/gtest.h>

namespace ruva::test
{
namespace
{
TEST (GainComputer, KneeRoundsTheCornerOverItsWidth)
{
    struct Row
    {
        double d, K, expected;
    };
    const Row rows[] = {
        { -4.0, 8.0, 0.0 }, // the knee's lower edge
        { -5.0, 8.0, 0.0 },
        { 0.0, 8.0, 1.0 }, // on the threshold: (0 + 4)^2 / 16
        { 2.0, 8.0, 2.25 },
        { 4.0, 8.0, 4.0 }, // the upper edge joins the straight line
        { 7.0, 8.0, 7.0 },
        { -3.0, 0.0, 0.0 }, // a hard knee
        { 3.0, 0.0, 3.0 },
        { 3.0, -2.0, 3.0 }, // a knee below zero is hard
    };
    for (const auto& row : rows)
        EXPECT_DOUBLE_EQ (over (row.d, row.K), row.expected) << "d " << row.d << ", K " << row.K;
}

TEST (GainComputer, ReductionFollowsModelAndSettings)
{
    struct Row
    {
        const char* what;
        int model;
        double level, threshold, ratio, knee, range, expected;
    };
    const auto variMuRatio = 1.0 + 3.0 * (1.0 - std::exp (-1.0));
    // On the threshold a 12 dB knee gives 1.5 dB over, where Opto's 10 dB would give 1.25.
    const auto variMuOnThreshold = -(1.0 - 1.0 / (1.0 + (1.0 - std::exp (-0.15)) * 2.0)) * 1.5;
    const Row rows[] = {
        { "full scale", 0, 0.0, -18.0, 3.0, 8.0, 60.0, -12.0 },
        { "on the threshold", 0, -18.0, -18.0, 3.0, 8.0, 60.0, -2.0 / 3.0 },
        { "below the knee", 0, -23.0, -18.0, 3.0, 8.0, 60.0, 0.0 },
        { "held at the range", 0, 20.0, -60.0, 20.0, 0.0, 60.0, -60.0 },
        { "ratio 1", 0, 0.0, -18.0, 1.0, 8.0, 60.0, 0.0 },
        { "progressive ratio", 4, -8.0, -18.0, 4.0, 0.0, 60.0, -10.0 * (1.0 - 1.0 / variMuRatio) },
        { "opto's knee is at least 10 dB", 3, -18.0, -18.0, 3.0, 0.0, 60.0, -(2.0 / 3.0) * 25.0 / 20.0 },
        { "vari-mu's knee is at least 12 dB", 4, -18.0, -18.0, 3.0, 0.0, 60.0, variMuOnThreshold },
        { "below vari-mu's knee", 4, -24.0, -18.0, 3.0, 0.0, 60.0, 0.0 },
        { "vari-mu ratio 1", 4, 0.0, -18.0, 1.0, 0.0, 60.0, 0.0 },
    };
    for (const auto& row : rows)
        EXPECT_NEAR (reduction (row.model, row.level, row.threshold, row.ratio, row.knee, row.range), row.expected, 1e-12) << row.what;
}

TEST (GainComputer, FeedbackFormKeepsTheRatioMeaning)
{
    // Above the knee the output overshoot counts (ratio - 1) times.
    EXPECT_DOUBLE_EQ (reductionFromOutput (2, -16.0, -18.0, 4.0, 0.0, 60.0), -6.0);
    // FET with knee 0 still has a 4 dB knee: on the threshold it reads (0 + 2)^2 / 8 dB over.
    EXPECT_DOUBLE_EQ (reductionFromOutput (2, -18.0, -18.0, 4.0, 0.0, 60.0), -1.5);
    EXPECT_DOUBLE_EQ (reductionFromOutput (2, -16.0, -18.0, 1.0, 0.0, 60.0), 0.0);
    EXPECT_DOUBLE_EQ (reductionFromOutput (2, 30.0, -18.0, 20.0, 0.0, 60.0), -60.0);
}

TEST (GainComputer, AutoMakeupIsHalfOfWhatFullScaleLoses)
{
    EXPECT_NEAR (autoMakeup (0, -18.0, 3.0, 8.0, 60.0), 6.0, 1e-12);
    EXPECT_NEAR (autoMakeup (2, -18.0, 4.0, 0.0, 60.0), 0.5 * 18.0 * 0.75, 1e-12);
}
} // namespace
} // namespace ruva::test
