/*
 * Works out from window widths whether the browser view needs another scale or how much of the
 * page is visible. The arithmetic and the search by class name are plain functions over numbers
 * and lists; the Windows calls that supply those lists sit apart at the end, with empty answers
 * for other platforms.
 */
#include "VisibleShare.h"

#include <cmath>

#if JUCE_WINDOWS
// Without this, the system header's min and max macros would replace std::min and std::max.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace ob
{
namespace
{
constexpr int measuredTicksAfterLayout = 150;
constexpr int ticksBetweenLaterMeasures = 30;
constexpr double minWindowWidth = 50.0;
constexpr double widthTolerance = 0.015;
constexpr double minBrowserScale = 0.4;
constexpr double maxBrowserScale = 4.0;
constexpr double minClip = 0.2;
} // namespace

bool isMeasuredTick (int tickCount) noexcept
{
    // Ticks 0 to 149 measure, then 150, 180, 210 and so on.
    return tickCount < measuredTicksAfterLayout || tickCount % ticksBetweenLaterMeasures == 0;
}

VisibleShare measureVisibleShare (double a, double b, double c, double browserScale, double clip) noexcept
{
    VisibleShare result { browserScale, clip, false };

    // Also keeps zero out of the two divisions below.
    if (a < minWindowWidth || b < minWindowWidth || c < minWindowWidth)
        return result;

    const auto r = a / b;

    if (std::abs (r - 1.0) > widthTolerance)
    {
        // With a = 1000, b = 800 and a scale of 1, r and t are 1.25, so the view is rescaled and
        // clip stays as it was. A t outside the limits falls through to the clip calculation.
        if (const auto t = r * browserScale; minBrowserScale < t && t < maxBrowserScale)
        {
            result.browserScale = t;
            result.rescaled = true;
            return result;
        }
    }

    // With a = b = 800 and c = 1000 the visible share is 0.8.
    const auto q = std::min (a, b) / c;
    result.clip = q < minClip ? minClip : std::min (1.0, q);
    return result;
}

std::optional<BrowserWindowWidths> findBrowserWindows (const std::vector<ChildWindow>& children)
{
    const ChildWindow* first = nullptr;
    const ChildWindow* second = nullptr;

    for (const auto& child : children)
    {
        if (first == nullptr && child.className == "Chrome_WidgetWin_0")
            first = &child;

        if (second == nullptr && child.className == "Chrome_WidgetWin_1")
            second = &child;
    }

    if (first == nullptr || second == nullptr)
        return {};

    return BrowserWindowWidths { first->width, second->width };
}

#if JUCE_WINDOWS
namespace
{
int widthOf (HWND window)
{
    RECT rect {};
    // A failed query reads as width 0, which measureVisibleShare treats as too small to use.
    return GetWindowRect (window, &rect) ? (int) (rect.right - rect.left) : 0;
}

BOOL CALLBACK collectWindow (HWND window, LPARAM list)
{
    char className[64] = {};
    GetClassNameA (window, className, 63);
    reinterpret_cast<std::vector<ChildWindow>*> (list)->push_back ({ juce::String (className), widthOf (window) });
    // TRUE keeps the enumeration going; FALSE would end it at this window.
    return TRUE;
}
} // namespace

std::vector<ChildWindow> descendantWindows (void* nativeWindow)
{
    std::vector<ChildWindow> children;

    if (nativeWindow != nullptr)
        EnumChildWindows ((HWND) nativeWindow, collectWindow, (LPARAM) &children);

    return children;
}

int nativeWindowWidth (void* nativeWindow)
{
    return nativeWindow != nullptr ? widthOf ((HWND) nativeWindow) : 0;
}
#else
std::vector<ChildWindow> descendantWindows (void*)
{
    // WebKitGTK draws into one embedded window of its own; none of its windows carries the
    // runtime's class names, so there is nothing to report.
    return {};
}

int nativeWindowWidth (void*)
{
    return 0;
}
#endif
} // namespace ob
