#pragma once

#include <optional>
#include <vector>

#include <juce_core/juce_core.h>

namespace ob
{
/** The visible-share measurement: the browser runtime's windows inside the editor's window
    tell how much of the page's content is really visible, or that the browser view must be
    scaled because the runtime's host window is narrower than the editor's. */

/** Whether the timer tick with this count (before its increment) measures: each of the first
    150 ticks after a layout, then every 30th. */
bool isMeasuredTick (int tickCount) noexcept;

/** What a measurement leaves: the browser view's scale and the page's visible share, and
    whether the browser view must be laid out again at the new scale. */
struct VisibleShare
{
    double browserScale = 1.0;
    double clip = 1.0;
    bool rescaled = false;
};

/** One measurement from the widths of the editor's native window (a), the runtime's host
    window (b) and its content window (c). Widths below 50 leave everything as it was; widths
    more than 1.5 % apart rescale the browser view while the new scale stays inside (0.4, 4);
    otherwise the visible share becomes min (a, b) / c, kept within 0.2 .. 1. */
VisibleShare measureVisibleShare (double a, double b, double c, double browserScale, double clip) noexcept;

/** A native window below the editor's, as the platform reports it. */
struct ChildWindow
{
    juce::String className;
    int width = 0;
};

/** The widths of the runtime's two windows: the first child of class "Chrome_WidgetWin_0" and
    the first of class "Chrome_WidgetWin_1", in enumeration order; nothing unless both exist. */
struct BrowserWindowWidths
{
    int first = 0, second = 0;
};

std::optional<BrowserWindowWidths> findBrowserWindows (const std::vector<ChildWindow>& children);

/** The platform's part: every descendant of a native window with its class name and width, and
    the width of the window itself. The runtime whose windows are looked for exists on Windows
    only; elsewhere the list is empty and the measurement stays idle. Message thread. */
std::vector<ChildWindow> descendantWindows (void* nativeWindow);
int nativeWindowWidth (void* nativeWindow);
} // namespace ob
