#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace ob
{
/** The window-size arithmetic of the editor: page design size times a scale, the largest scale
    a display fits, the scale a new window opens at and the bounds of a zoom. Pixel sizes are
    rounded to the nearest integer with ties to even. */

/** width × scale by height × scale. */
juce::Point<int> scaledSize (int width, int height, double scale);

/** The largest page scale that fits a display's user area (86 % of its height, 88 % of its
    width), never below 0.4; 1.0 without a display or when the fit is not a number. */
double fitScaleForArea (std::optional<juce::Rectangle<int>> userArea, int pageWidth, int pageHeight);

/** The scale a new window opens at: the saved one when it lies in (0.39, 2.01), else 1, and in
    either case no larger than maxFit. */
double firstWindowScale (double savedScale, double maxFit);

/** The scale a zoom request asks for: clamped to 0.5 .. 4, then to maxFit; nothing when the
    result is not finite. */
std::optional<double> zoomWindowScale (double requested, double maxFit);

/** The window scale a layout records for an editor width: width / pageWidth for widths above
    50, nothing for a window that small (a host's placeholder size). */
std::optional<double> recordedWindowScale (int editorWidth, int pageWidth);

/** The window's size limits: 2/5 to 2 times the design size, in integer arithmetic. */
struct WindowLimits
{
    int minWidth, minHeight, maxWidth, maxHeight;
};

WindowLimits windowLimits (int pageWidth, int pageHeight);
} // namespace ob
