/*
 * Checks how ShellEditor sizes its window and what it writes back, with the editor never placed in
 * a window. The editor and the shell share winScale: the constructor reads it to choose the
 * opening size, and each layout wider than 50 pixels overwrites it. A test must therefore store
 * its value before it makes the editor. Layouts also reset the tick count that timerCallback
 * advances.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ob::test
{
namespace
{
juce::Point<int> sizeOf (const juce::Component& c)
{
    return { c.getWidth(), c.getHeight() };
}
} // namespace

TEST (EditorWindow, OpensAtTheSavedScaleWithinItsBoundsAndRecordsIt)
{
    const TestShell shell;
    // The fit depends on the display of the machine running the test, so it is asked of a
    // throwaway editor and caps the expected scales below.
    const auto fit = ShellEditor (*shell).maxFitScale();

    const struct
    {
        double saved, opened;
    } cases[] {
        { 0.0, std::min (1.0, fit) },
        { 0.39, std::min (1.0, fit) },
        { 0.5, std::min (0.5, fit) },
        { 2.01, std::min (1.0, fit) },
        { std::nan (""), std::min (1.0, fit) },
    };

    for (const auto& c : cases)
    {
        // Stored anew for each case, since the layout of the editor before has overwritten it.
        shell->winScale.store (c.saved);
        const ShellEditor editor (*shell);
        // nearbyint rounds halves to even in the default rounding mode, as scaledSize does. The
        // scale recorded comes from the rounded width: a fit of 0.7822 opens at 704 and records
        // 704 / 900.
        const auto expected = juce::Point<int> ((int) std::nearbyint (900 * c.opened), (int) std::nearbyint (560 * c.opened));
        EXPECT_EQ (sizeOf (editor), expected) << c.saved;

        // The first layout writes the window scale at once.
        EXPECT_DOUBLE_EQ (shell->winScale.load(), expected.x / 900.0) << c.saved;
    }
}

TEST (EditorWindow, KeepsTheAspectRatioAndSizeLimitsForTheHost)
{
    const TestShell shell;
    ShellEditor editor (*shell);
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // Both limit sizes have this same ratio, 360 / 224 and 1800 / 1120, so a window at either
    // limit can still keep its shape.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 900.0 / 560.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 360);
    EXPECT_EQ (constrainer->getMinimumHeight(), 224);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1800);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1120);
    EXPECT_TRUE (editor.isResizable());
}

TEST (EditorWindow, LayoutRecordsTheScaleOnlyAboveFiftyPixelsAndRestartsTheCadence)
{
    const TestShell shell;
    ShellEditor editor (*shell);

    editor.timerCallback();
    editor.timerCallback();
    EXPECT_EQ (editor.getTickCount(), 2);

    // A marker value that neither width below would produce, so finding it unchanged proves that
    // the 50-pixel layout did not write. That layout still resets the tick count.
    shell->winScale.store (1.5);
    editor.setSize (50, 31);
    EXPECT_EQ (shell->winScale.load(), 1.5);
    EXPECT_EQ (editor.getTickCount(), 0);

    editor.setSize (51, 32);
    EXPECT_EQ (shell->winScale.load(), 51.0 / 900.0);

    // A layout that changes nothing still restarts the measurement.
    editor.timerCallback();
    // Called directly because setSize with an unchanged size would not trigger a layout.
    editor.resized();
    EXPECT_EQ (editor.getTickCount(), 0);
}

TEST (EditorWindow, OutsideAWindowNoBrowserViewStarts)
{
    // A host asking an editor for its size, or running with no display: no helper process.
    const TestShell shell;
    const ShellEditor editor (*shell);
    // With no browser there is nothing to measure, so the clip and the browser scale keep their
    // neutral value of 1.
    EXPECT_EQ (editor.getBrowser(), nullptr);
    EXPECT_EQ (editor.getClip(), 1.0);
    EXPECT_EQ (editor.getBrowserScale(), 1.0);
}

TEST (EditorWindow, IsTheProcessorsEditor)
{
    const TestShell shell;
    EXPECT_TRUE (shell->hasEditor());
    // The caller owns the editor that createEditor returns. Declared after the shell, it is
    // destroyed first, as an editor must go before its processor.
    const std::unique_ptr<juce::AudioProcessorEditor> editor (shell->createEditor());
    EXPECT_NE (dynamic_cast<ShellEditor*> (editor.get()), nullptr);
}
} // namespace ob::test
