/*
 * Turns page sizes, display areas and requested scales into window sizes and scales, with no state
 * of its own. Results that may not exist come back as an empty optional.
 */
#include "WindowFit.h"

#include <cmath>

namespace ob
{
namespace
{
int roundHalfEven (double x) noexcept
{
    // The default floating-point rounding mode rounds halves to the even neighbour.
    return (int) std::nearbyint (x);
}
} // namespace

juce::Point<int> scaledSize (int width, int height, double scale)
{
    return { roundHalfEven (width * scale), roundHalfEven (height * scale) };
}

double fitScaleForArea (std::optional<juce::Rectangle<int>> userArea, int pageWidth, int pageHeight)
{
    if (! userArea.has_value())
        return 1.0;

    // A 1920 by 1040 area and a 1000 by 600 page give a = 1.49 and b = 1.69; the smaller one,
    // 1.49, fits both ways.
    const auto a = userArea->getHeight() * 0.86 / pageHeight;
    const auto b = userArea->getWidth() * 0.88 / pageWidth;
    const auto s = a < b ? a : b;

    if (! std::isfinite (s))
        return 1.0;

    return s > 0.4 ? s : 0.4;
}

double firstWindowScale (double savedScale, double maxFit)
{
    // A saved NaN fails both comparisons and so opens at 1.
    const auto wanted = (savedScale > 0.39 && savedScale < 2.01) ? savedScale : 1.0;
    return std::min (maxFit, wanted);
}

std::optional<double> zoomWindowScale (double requested, double maxFit)
{
    auto z = requested;

    // Written so that a requested NaN stays NaN and is refused below.
    if (0.5 > z)
        z = 0.5;
    else if (4.0 < z)
        z = 4.0;

    const auto s = maxFit < z ? maxFit : z;

    // An infinite request has already been clamped to 4 or 0.5, so it passes when maxFit is
    // finite.
    if (! std::isfinite (s))
        return {};

    return s;
}

std::optional<double> recordedWindowScale (int editorWidth, int pageWidth)
{
    if (editorWidth <= 50)
        return {};

    return (double) editorWidth / pageWidth;
}

WindowLimits windowLimits (int pageWidth, int pageHeight)
{
    // Multiplying before dividing keeps precision: a width of 1001 gives 400.
    return { 2 * pageWidth / 5, 2 * pageHeight / 5, 2 * pageWidth, 2 * pageHeight };
}
} // namespace ob
