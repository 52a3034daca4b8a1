#include "HostFixture.h"
#include "HostWindowMain.h"
#include "HostWindowSupport.h"

#include <support/MessagePump.h>
#include <support/VirtualDisplay.h>

#include <X11/Xlib.h>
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

/** A real pointer drag, in screen pixels. */
void drag (Display* x, juce::Point<int> from, juce::Point<int> to)
{
    movePointer (x, from, 100);
    pressButton (x, true, 100);

    for (int step = 1; step <= 12; ++step)
        movePointer (x, from + (to - from) * step / 12, 30);

    pressButton (x, false, 200);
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
            const auto c = grabScreen (x, window).getPixelAt (pressAt.x, pressAt.y);
            return c.getBlue() > c.getRed() + 40 && c.getBrightness() > 0.3f;
        };
        ASSERT_TRUE (runUntil (pressLit, 30000)) << "the Press meter never moved";

        const auto shot = grabScreen (x, window);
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
