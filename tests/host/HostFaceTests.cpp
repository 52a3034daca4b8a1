#include "HostFixture.h"
#include "HostWindowMain.h"
#include "HostWindowSupport.h"

#include <support/MessagePump.h>
#include <support/VirtualDisplay.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

namespace ob::test
{
namespace
{
/** Where the face's parts sit at design size (900 x 560), as Chromium lays the page out: a point
    inside the top of the Press meter's trough, where its bar hangs from, and the centre of the
    Threshold knob's drawing. */
constexpr juce::Point<double> pressTop { 759.0, 399.0 };
constexpr juce::Point<double> thresholdKnob { 165.0, 436.0 };

juce::Image grab (Display* x, juce::Rectangle<int> area)
{
    juce::Image out (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    XImage* image = XGetImage (x, DefaultRootWindow (x), area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    if (image == nullptr)
        return out;

    for (int row = 0; row < area.getHeight(); ++row)
        for (int col = 0; col < area.getWidth(); ++col)
        {
            const auto p = XGetPixel (image, col, row);
            out.setPixelAt (col, row, juce::Colour ((juce::uint8) (p >> 16), (juce::uint8) (p >> 8), (juce::uint8) p));
        }

    XDestroyImage (image);
    return out;
}

/** A real pointer drag through the X server's test extension, in screen pixels. */
void drag (Display* x, juce::Point<int> from, juce::Point<int> to)
{
    XTestFakeMotionEvent (x, -1, from.x, from.y, 0);
    XFlush (x);
    pumpMessages (100);
    XTestFakeButtonEvent (x, 1, True, 0);
    XFlush (x);
    pumpMessages (100);

    for (int step = 1; step <= 12; ++step)
    {
        const auto at = from + (to - from) * step / 12;
        XTestFakeMotionEvent (x, -1, at.x, at.y, 0);
        XFlush (x);
        pumpMessages (30);
    }

    XTestFakeButtonEvent (x, 1, False, 0);
    XFlush (x);
    pumpMessages (200);
}
} // namespace

TEST (HostedFace, RendersPressesWithTheAudioAndDragsTheHostParameter)
{
    Display* x = XOpenDisplay (nullptr);
    ASSERT_NE (x, nullptr);
    XSetErrorHandler (ignoreXErrors);
    int events = 0, errors = 0, major = 0, minor = 0;
    ASSERT_TRUE (XTestQueryExtension (x, &events, &errors, &major, &minor)) << "the X server has no test extension";

    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* threshold = findParameter (*plugin, "Threshold");
    ASSERT_NE (threshold, nullptr);
    const auto thresholdBefore = threshold->getValue();
    plugin->prepareToPlay (48000.0, 512);

    {
        const AudioThread audio (*plugin);
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (20, 20);
        editor->addToDesktop (0);
        editor->setVisible (true);

        const auto window = editor->getScreenBounds();
        const auto scale = window.getWidth() / 900.0;
        const auto onScreen = [&] (juce::Point<double> design)
        { return window.getPosition() + (design * scale).roundToInt(); };

        // The page is up, the state messages flow and the engine's frames light the Press bar.
        const auto pressAt = onScreen (pressTop) - window.getPosition();
        // The bar is ice blue; the empty trough is near black and the window before the page grey.
        const auto pressLit = [&]
        {
            const auto c = grab (x, window).getPixelAt (pressAt.x, pressAt.y);
            return c.getBlue() > c.getRed() + 40 && c.getBrightness() > 0.3f;
        };
        ASSERT_TRUE (runUntil (pressLit, 30000)) << "the Press meter never moved";

        const auto shot = grab (x, window);
        const auto folder = juce::File (juce::String::fromUTF8 (OB_SHOT_DIR));
        folder.createDirectory();
        juce::FileOutputStream out (folder.getChildFile ("plugin-window.png"));
        out.setPosition (0);
        out.truncate();
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out));

        // 36 design pixels up is a fifth of the knob's travel: 12 dB on the 60 dB threshold.
        const auto knob = onScreen (thresholdKnob);
        drag (x, knob, knob - juce::Point<int> (0, (int) std::lround (36 * scale)));
        EXPECT_TRUE (runUntil ([&]
                               { return std::abs (threshold->getValue() - (thresholdBefore + 0.2f)) < 0.02f; },
                               5000))
            << "the host's Threshold went from " << thresholdBefore << " to " << threshold->getValue();

        editor.reset();
        pumpMessages (200);
    }

    plugin.reset();
    XCloseDisplay (x);
}
} // namespace ob::test

int main (int argc, char** argv)
{
    return ob::test::runOnTestDesktop (argc, argv, "1280x1024x24");
}
