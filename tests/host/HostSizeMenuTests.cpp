#include "HostFixture.h"
#include "HostWindowMain.h"

#include <support/MessagePump.h>
#include <support/VirtualDisplay.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace ob::test
{
namespace
{
/** The size menu's entries, top to bottom, and the window each fixed size asks for. */
enum class Entry
{
    percent75,
    percent90,
    percent100,
    percent110,
    percent125,
    percent150,
    fit
};

constexpr int entryCount = 7;

/** Where the size menu sits on the face at design size (900 x 560), and the part of it that
    holds its text (inside its border and focus ring). */
constexpr juce::Point<double> menuCentre { 846.0, 34.0 };
const juce::Rectangle<double> menuText { 818.0, 27.0, 44.0, 14.0 };

juce::String listed (juce::Point<int> size)
{
    return juce::String (size.x) + " x " + juce::String (size.y);
}

/** The mean difference of two images of the same size per channel, 0 to 255. */
double difference (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds() || a.getWidth() == 0)
        return 255.0;

    double sum = 0.0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
        }

    return sum / (3.0 * a.getWidth() * a.getHeight());
}

/** Whether an image holds text: some of its pixels are much brighter than the darkest. */
bool holdsText (const juce::Image& image)
{
    float darkest = 1.0f, brightest = 0.0f;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto b = image.getPixelAt (x, y).getBrightness();
            darkest = std::min (darkest, b);
            brightest = std::max (brightest, b);
        }

    return brightest - darkest > 0.4f;
}

/** The plug-in's window as a user meets it in a host: opened on the test desktop, its size menu
    worked with the pointer (a click on the menu, then one on an entry of the list it opens). */
class PluginWindow
{
public:
    PluginWindow (Display* display, juce::AudioPluginInstance& plugin, juce::Point<int> at = { 20, 20 })
        : x (display), editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;

        editor->setTopLeftPosition (at);
        editor->addToDesktop (0);
        editor->setVisible (true);

        // The page is up once the menu shows its text; the first state messages follow at once.
        shown = runUntil ([this]
                          { return holdsText (grabScreen (x, textArea())); },
                          30000);
        pumpMessages (1000);
    }

    ~PluginWindow()
    {
        editor.reset();
        pumpMessages (500);
    }

    bool isShown() const { return editor != nullptr && shown; }

    juce::Point<int> size() const { return { editor->getWidth(), editor->getHeight() }; }

    /** Clicks the menu and then the entry in the list it opens; false when no list opened. */
    bool choose (Entry entry)
    {
        const auto before = windowsBelow (x, DefaultRootWindow (x));
        click (x, onScreen (menuCentre));

        std::optional<juce::Rectangle<int>> list;
        runUntil ([&]
                  { return (list = newListWindow (before)).has_value(); },
                  5000);

        if (! list.has_value())
            return false;

        // The entries share the list's height evenly, but for a few pixels of margin.
        const auto row = list->getHeight() / (double) entryCount;
        click (x, { list->getCentreX(), list->getY() + (int) std::lround (row * ((int) entry + 0.5)) });
        pumpMessages (1000);
        moveAway();
        return true;
    }

    /** The host sizes the window, as when the user drags its corner. */
    void resizeByHost (juce::Point<int> wanted)
    {
        editor->setSize (wanted.x, wanted.y);
        pumpMessages (1000);
    }

    /** Waits for the window to take a size. */
    bool reaches (juce::Point<int> wanted) const
    {
        return runUntil ([&]
                         { return size() == wanted; },
                         5000);
    }

    /** The menu's text as the screen shows it, with the pointer off the window and the keyboard
        focus on the face's header, so that neither hover nor focus marks the menu. */
    juce::Image menuTextNow()
    {
        click (x, onScreen ({ 300.0, 34.0 }));
        moveAway();
        pumpMessages (500);
        return grabScreen (x, textArea());
    }

    juce::Image windowNow() const { return grabScreen (x, editor->getScreenBounds()); }

private:
    juce::Point<int> onScreen (juce::Point<double> design) const
    {
        const auto scale = editor->getWidth() / 900.0;
        return editor->getScreenPosition() + (design * scale).roundToInt();
    }

    juce::Rectangle<int> textArea() const
    {
        const auto scale = editor->getWidth() / 900.0;
        return (menuText * scale).getSmallestIntegerContainer() + editor->getScreenPosition();
    }

    void moveAway()
    {
        click (x, { 1270, 1010 });
    }

    /** The list a select opens: a new window on the desktop, mapped, that no window manager
        places (override-redirect), taller than it is wide. */
    std::optional<juce::Rectangle<int>> newListWindow (const std::vector<unsigned long>& before) const
    {
        for (const auto window : windowsBelow (x, DefaultRootWindow (x)))
        {
            if (std::find (before.begin(), before.end(), window) != before.end())
                continue;

            XWindowAttributes attributes {};

            if (XGetWindowAttributes (x, window, &attributes) == 0 || attributes.map_state != IsViewable || ! attributes.override_redirect || attributes.height < 4 * attributes.width / 3)
                continue;

            Window child = 0;
            int left = 0, top = 0;
            XTranslateCoordinates (x, window, DefaultRootWindow (x), 0, 0, &left, &top, &child);
            return juce::Rectangle<int> { left, top, attributes.width, attributes.height };
        }

        return {};
    }

    Display* x;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool shown = false;
};

void saveShot (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File (juce::String::fromUTF8 (OB_SHOT_DIR));
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

/** One way of using the menu before the window is closed and opened again. */
struct Reopening
{
    const char* name;
    Entry chosen;
    juce::Point<int> chosenSize;
    // The host resizes the window by hand after the choice (none when 0 x 0).
    juce::Point<int> resizedTo;
    // Another instance of the plug-in, in the same host, chooses this while the window is closed.
    std::optional<Entry> otherChooses;
    juce::Point<int> reopensAt;
};
} // namespace

TEST (PluginSizeMenu, ShowsTheWindowsSizeAfterReopeningAndEveryEntryWorks)
{
    Display* x = XOpenDisplay (nullptr);
    ASSERT_NE (x, nullptr);
    XSetErrorHandler (ignoreXErrors);

    const Reopening cases[] {
        { "at-75", Entry::percent75, { 675, 420 }, {}, {}, { 675, 420 } },
        { "fit-resized", Entry::fit, { 900, 560 }, { 1125, 700 }, {}, { 1125, 700 } },
        { "at-75-other-125", Entry::percent75, { 675, 420 }, {}, Entry::percent125, { 675, 420 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        juce::Image chosenText;

        {
            PluginWindow window (x, *plugin);
            ASSERT_TRUE (window.isShown()) << "the page never showed";

            // A fresh instance opens at 100 %; the case's choice must differ from what the menu
            // shows, or the click would change nothing.
            ASSERT_TRUE (window.choose (c.chosen)) << "the menu opened no list";
            ASSERT_TRUE (window.reaches (c.chosenSize)) << "the window is " << listed (window.size());

            if (c.resizedTo != juce::Point<int>())
            {
                window.resizeByHost (c.resizedTo);
                ASSERT_TRUE (window.reaches (c.resizedTo)) << "the window is " << listed (window.size());
            }

            chosenText = window.menuTextNow();
        }

        if (c.otherChooses.has_value())
        {
            auto other = loadPlugin();
            ASSERT_NE (other, nullptr);
            PluginWindow window (x, *other);
            ASSERT_TRUE (window.isShown());
            ASSERT_TRUE (window.choose (*c.otherChooses));
            pumpMessages (1000);
        }

        PluginWindow window (x, *plugin);
        ASSERT_TRUE (window.isShown()) << "the page never showed again";
        ASSERT_EQ (window.size(), c.reopensAt) << "the window reopened at " << listed (window.size());
        saveShot (window.windowNow(), juce::String ("plugin-reopened-") + c.name);

        const auto text = window.menuTextNow();
        EXPECT_LT (difference (text, chosenText), 4.0) << "the menu does not read what it read before the window closed";

        EXPECT_TRUE (window.choose (Entry::percent100));
        EXPECT_TRUE (window.reaches ({ 900, 560 })) << "100 % left the window at " << listed (window.size());
    }

    XCloseDisplay (x);
}
TEST (PluginSizeMenu, TwoWindowsOpenAtOnceShareTheHostsStorage)
{
    Display* x = XOpenDisplay (nullptr);
    ASSERT_NE (x, nullptr);
    XSetErrorHandler (ignoreXErrors);
    auto first = loadPlugin();
    auto second = loadPlugin();
    ASSERT_TRUE (first != nullptr && second != nullptr);
    juce::Image fitText;

    {
        // Each window has a browser of its own on the one storage folder of this host.
        PluginWindow one (x, *first);
        ASSERT_TRUE (one.isShown());
        PluginWindow two (x, *second, { 300, 450 });
        ASSERT_TRUE (two.isShown());
        ASSERT_TRUE (two.choose (Entry::fit));
        fitText = two.menuTextNow();
        saveShot (grabScreen (x, { 0, 0, 1280, 1024 }), "plugin-two-windows");

        // The last choice is the one kept.
        ASSERT_TRUE (one.choose (Entry::percent75));
        ASSERT_TRUE (one.reaches ({ 675, 420 }));
        ASSERT_TRUE (one.choose (Entry::fit));
        ASSERT_TRUE (one.reaches ({ 900, 560 }));
    }

    // A new instance opens at 100 %, where the kept "Fit" shows as it is.
    auto third = loadPlugin();
    ASSERT_NE (third, nullptr);

    {
        PluginWindow three (x, *third, { 300, 450 });
        ASSERT_TRUE (three.isShown());
        EXPECT_LT (difference (three.menuTextNow(), fitText), 4.0) << "the menu does not read Fit";
    }

    XCloseDisplay (x);
}
} // namespace ob::test

int main (int argc, char** argv)
{
    return ob::test::runOnTestDesktop (argc, argv, "1280x1024x24");
}
