/*
 * Drives the editor window with a browser view on a virtual display and checks the traffic between
 * page and processor in both directions. The OpenEditor fixture opens the window while a second
 * thread keeps processing audio; its tests run scripts in the page, then pump messages until the
 * processor, the gesture counts or the text reported by the page show the result. A further test
 * loads the product's own page, without the audio thread. main() first settles which role this
 * process has and starts the display just for a test run.
 */
#include "EditorTestSupport.h"
#include "HelperOrphanTests.h"
#include "TestResources.h"

#include <ObShell/ResourceProvider.h>
#include <support/AllocationCounter.h>
#include <support/VirtualDisplay.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace ob::test
{
namespace
{
constexpr int waitMs = 20000;

/** Processes audio blocks on a thread of its own for as long as it lives, counting the memory
    requests each block makes. */
class AudioThread
{
public:
    explicit AudioThread (ShellProcessor& p) : processor (p), thread ([this]
                                                                      { run(); }) {}

    ~AudioThread()
    {
        // The flag must be set before the join, or run() would never leave its loop. Joining here
        // also means the thread is gone before the members it uses.
        stop.store (true);
        thread.join();
    }

    std::atomic<int> blocks { 0 }, allocations { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // The fixed seed feeds the same noise, between -0.5 and 0.5, in every run.
        juce::Random random (7);

        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * 0.5f);

            {
                // The inner scope holds the processing call alone, so filling the buffer and
                // sleeping stay out of the count.
                const AllocationCounter counter;
                processor.processBlock (buffer, midi);
                allocations.fetch_add (counter.count());
            }

            blocks.fetch_add (1);
            // 512 samples last about 10.7 ms at 48 kHz, so with a 5 ms pause the blocks come
            // faster than real time as long as processing is short.
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    ShellProcessor& processor;
    std::atomic<bool> stop { false };
    // Declared last, so the counters, the processor reference and the stop flag are initialised
    // before run() starts to use them.
    std::thread thread;
};

juce::String uiTextOf (ShellProcessor& shell)
{
    // The text is copied while the lock is held, so the caller gets a string of its own.
    const juce::ScopedLock lock (shell.uiLock);
    return shell.uiText;
}

/** The processor with the tests' page, audio running, and its editor in a window of its own. */
struct OpenEditor : ::testing::Test
{
    // The order of these members matters: they are destroyed from the bottom up, so the window
    // goes first, then the audio thread is joined, then the gesture listener is removed, and the
    // processor they all use goes last.
    TestShell shell { [] (ProductDescriptor& d)
                      { d.resources = testPageTable(); } };
    GestureCounter gestures { *shell };
    AudioThread audio { *shell };
    std::unique_ptr<juce::AudioProcessorEditor> window;

    void SetUp() override { open(); }

    // Valid only between open() and close(): there is no check for a closed window.
    ShellEditor& editor() const { return *static_cast<ShellEditor*> (window.get()); }

    // A failed assertion here leaves only this function. Called from SetUp it also keeps the test
    // body from running; called again in the middle of a test it does not stop that test.
    void open()
    {
        window.reset (shell->createEditorIfNeeded());
        ASSERT_NE (window, nullptr);
        window->setTopLeftPosition (40, 40);
        window->addToDesktop (0);
        window->setVisible (true);

        ASSERT_NE (editor().getBrowser(), nullptr) << "no browser view once in a window";
        ASSERT_TRUE (runUntil ([this]
                               { return editor().isPageReady(); },
                               waitMs))
            << "the page never said it was ready";
    }

    void close()
    {
        window.reset();
    }

    /** Runs a script in the page; the page's events come back through the bridge. */
    void inPage (const juce::String& script) const
    {
        editor().getBrowser()->evaluateJavascript (script);
    }

    /** Sends a page event as the page would. */
    void pageSends (const juce::String& eventJson) const
    {
        inPage ("testPage.send(" + eventJson + ")");
    }

    // The tests also use this as a barrier: they send events, then a ping, and take the arrival of
    // the ping's text as the sign that the earlier events have been handled.
    bool waitForUiText (const juce::String& text) const
    {
        return runUntil ([&]
                         { return uiTextOf (*shell) == text; },
                         waitMs);
    }

    void TearDown() override
    {
        // The audio thread is still running while the window closes, so memory requested on it
        // during the closing counts too. If a test has already closed the window, this does
        // nothing.
        close();
        EXPECT_EQ (audio.allocations.load(), 0) << "memory requested on the audio thread";
        EXPECT_GT (audio.blocks.load(), 0);
    }
};

/** The screen's pixels in the window's area, as an image. */
juce::Image screenshot (const juce::Component& c)
{
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    const auto area = c.getScreenBounds();
    // Reads the root window, so the picture holds what is really on the screen in that area. When
    // the display or the pixels cannot be had, the caller gets an invalid image.
    auto* pixels = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    juce::Image image;

    if (pixels != nullptr)
    {
        image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto p = XGetPixel (pixels, x, y);
                // Red is taken from the third byte, green from the second and blue from the
                // lowest: 0x123456 gives 0x12, 0x34 and 0x56.
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) (p >> 16), (juce::uint8) (p >> 8), (juce::uint8) p));
            }

        XDestroyImage (pixels);
    }

    XCloseDisplay (display);
    return image;
}

void save (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File (juce::String::fromUTF8 (OB_TEST_OUTPUT_FOLDER)).getChildFile (name);
    // A JUCE file stream starts at the end of an existing file, so an older picture has to go
    // first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

TEST_F (OpenEditor, TheFirstMessageCarriesEverythingInOrder)
{
    // The page's report is a JSON object, so the opening brace tells it from the empty or plain
    // text there may be otherwise.
    ASSERT_TRUE (runUntil ([this]
                           { return uiTextOf (*shell).startsWith ("{"); },
                           waitMs))
        << "the page reported nothing";
    const auto report = juce::JSON::parse (uiTextOf (*shell));

    juce::StringArray keys;

    for (const auto& key : *report["keys"].getArray())
        keys.add (key.toString());

    EXPECT_EQ (keys, juce::StringArray ({ "p", "x", "peak", "rms", "clip", "bpm", "playing", "ppq", "hasPos", "ui", "sr", "standalone" }));

    const auto types = report["types"];
    EXPECT_EQ (types["p"].toString(), "object");
    EXPECT_EQ (types["x"].toString(), "object");
    EXPECT_EQ (types["playing"].toString(), "boolean");
    EXPECT_EQ (types["hasPos"].toString(), "boolean");
    EXPECT_EQ (types["ui"].toString(), "string");
    EXPECT_EQ (types["standalone"].toString(), "boolean");
    EXPECT_EQ (report["pTypes"]["bypass"].toString(), "boolean");
    EXPECT_EQ ((double) report["p"]["thr"], -18.0);
    EXPECT_EQ ((double) report["sr"], 48000.0);
    EXPECT_EQ ((double) report["clip"], 1.0);
    EXPECT_FALSE ((bool) report["standalone"]);

    // The messages keep coming, and only the first carried the UI fields.
    pumpMessages (500);
    inPage ("testPage.ping('ui fields ' + testPage.seen.withUi + ', many ' + (testPage.seen.count > 5))");
    EXPECT_TRUE (waitForUiText ("ui fields 1, many true"));

    // A saved state loaded while the window is open: the next message carries them again.
    juce::MemoryBlock state;
    // Saving and reloading the same state changes no value, so what the count below shows comes
    // from the loading itself.
    shell->getStateInformation (state);
    shell->setStateInformation (state.getData(), (int) state.getSize());
    pumpMessages (300);
    inPage ("testPage.ping('ui fields ' + testPage.seen.withUi + ', ui ' + testPage.seen.last.ui)");
    // Two messages in all have carried the fields, and the latest one is without them again: they
    // are sent once per load, not from then on.
    EXPECT_TRUE (waitForUiText ("ui fields 2, ui undefined"));

    // What the user sees: the page, filling the window.
    const auto image = screenshot (editor());
    save (image, "editor-page.png");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 900);
    EXPECT_EQ (image.getPixelAt (450, 400), juce::Colour (0xff123456));
    // The last pixel of a 900 x 560 window, which has the page's colour only if the page reaches
    // the far corner.
    EXPECT_EQ (image.getPixelAt (899, 559), juce::Colour (0xff123456));
}

TEST_F (OpenEditor, ASetFromThePageMovesTheParameterInsideOneGesture)
{
    const auto thr = shell->indexOfParameter ("thr");
    pageSends (R"({t: "set", id: "thr", v: -30})");

    ASSERT_TRUE (runUntil ([this]
                           { return rawValue (*shell, "thr") == -30.0f; },
                           waitMs));
    // The page sent no grab, so the single set has to open and close the gesture by itself.
    EXPECT_EQ (gestures.begun (thr), 1);
    EXPECT_EQ (gestures.ended (thr), 1);
}

TEST_F (OpenEditor, RepeatedGrabsFromThePageMakeOneGesture)
{
    const auto att = shell->indexOfParameter ("att");

    // The second true comes with the gesture already open and the second false with it already
    // closed; neither may be counted.
    for (const auto* on : { "true", "true", "false", "false" })
        pageSends (juce::String (R"({t: "grab", id: "att", v: )") + on + "}");

    inPage ("testPage.ping('grabs sent')");
    ASSERT_TRUE (waitForUiText ("grabs sent"));
    EXPECT_EQ (gestures.begun (att), 1);
    EXPECT_EQ (gestures.ended (att), 1);
}

TEST_F (OpenEditor, ZoomResizesAndTheWindowReopensAtThatScale)
{
    // 1920 x 1080 fits 1.25 of the design size.
    pageSends (R"({t: "zoom", v: 1.25})");
    // 900 x 1.25 is 1125 and 560 x 1.25 is 700.
    ASSERT_TRUE (runUntil ([this]
                           { return editor().getWidth() == 1125; },
                           waitMs));
    EXPECT_EQ (editor().getHeight(), 700);
    EXPECT_EQ (shell->winScale.load(), 1.25);
    EXPECT_EQ (editor().getBrowser()->getBounds(), juce::Rectangle<int> (0, 0, 1125, 700));

    // Closing with a gesture open ends it.
    const auto rel = shell->indexOfParameter ("rel");
    pageSends (R"({t: "grab", id: "rel", v: true})");
    // The grab must have arrived before the window closes, or there would be no open gesture to
    // end.
    ASSERT_TRUE (runUntil ([this, rel]
                           { return gestures.begun (rel) == 1; },
                           waitMs));
    close();
    // No messages are pumped in between, so the gesture has to end within the closing itself.
    EXPECT_EQ (gestures.ended (rel), 1);

    open();
    EXPECT_EQ (editor().getWidth(), 1125);
    EXPECT_EQ (editor().getHeight(), 700);
}

TEST_F (OpenEditor, ThePageCannotNavigateAway)
{
    // Two attempts, one straight from the script and one from a timer 100 ms later; the pumping
    // below leaves time for both to take effect. Had either succeeded, testPage would be gone and
    // the ping would bring no answer.
    inPage ("location.href = 'data:text/html,<p>elsewhere</p>'");
    inPage ("setTimeout(function () { location.href = 'about:blank'; }, 100)");
    pumpMessages (1500);

    // The page is still ours and still drives the bridge.
    inPage ("testPage.ping('still here')");
    EXPECT_TRUE (waitForUiText ("still here"));
}

TEST_F (OpenEditor, AFloodOfEventsLeavesTheAudioThreadAlone)
{
    const auto before = audio.blocks.load();
    inPage ("testPage.flood(2000)");
    inPage ("testPage.ping('flood done')");
    ASSERT_TRUE (waitForUiText ("flood done"));

    // The audio went on all the while; TearDown checks it asked for no memory.
    ASSERT_TRUE (runUntil ([&]
                           { return audio.blocks.load() > before + 20; },
                           waitMs));
    EXPECT_TRUE (editor().getGrabbedIds().isEmpty());
    EXPECT_EQ (gestures.totalBegun(), gestures.totalEnded());
    // 1999 % 60 is 19, so the expected value is -41, worked out from 1999, the last index of 2000
    // events counted from zero.
    EXPECT_EQ (rawValue (*shell, "thr"), -60.0f + (1999 % 60));
}

/** The product's own page, from the embedded files, in the real browser view. */
TEST (RealPageInEditor, LoadsWithNoRequestLeftUnserved)
{
    const TestShell shell;
    const auto& table = shell->descriptor.resources;
    std::unique_ptr<juce::AudioProcessorEditor> window (shell->createEditorIfNeeded());
    ASSERT_NE (window, nullptr);
    auto& editor = *static_cast<ShellEditor*> (window.get());
    window->setTopLeftPosition (40, 40);
    window->addToDesktop (0);
    window->setVisible (true);
    ASSERT_NE (editor.getBrowser(), nullptr);

    // What the loaded document holds, asked of the page itself.
    juce::var seen;
    // The answer comes later, through the callback, while messages are pumped. An evaluation
    // without a result leaves the previous answer in place.
    const auto ask = [&]
    {
        editor.getBrowser()->evaluateJavascript (
            "JSON.stringify({ url: location.href, state: document.readyState, sheets: Array.from(document.styleSheets).filter(function (s) { return s.href; }).map(function (s) { return s.cssRules.length; }),"
            ""
            " host: typeof OBHost, window: typeof OBWindow, fonts: document.fonts.status })",
            [&seen] (juce::WebBrowserComponent::EvaluationResult result)
            {
                if (const auto* value = result.getResult())
                    seen = juce::JSON::parse (value->toString());
            });
    };

    ASSERT_TRUE (runUntil ([&]
                           {
                               // Judges the answer to an earlier question before asking again; on
                               // the first pass seen is still empty, so the test fails and the
                               // page is asked.
                               if (isEmbeddedPageAddress (seen["url"].toString()) && seen["state"].toString() == "complete" && seen["fonts"].toString() == "loaded")
                                   return true;
                               ask();
                               pumpMessages (100);
                               return false; },
                           waitMs))
        << "the page never finished loading: " << juce::JSON::toString (seen, true);

    // Both linked style sheets arrived with their rules (the face adds sheets of its own), and
    // the bridge scripts ran.
    ASSERT_EQ (seen["sheets"].size(), 2);
    EXPECT_GT ((int) seen["sheets"][0], 0);
    EXPECT_GT ((int) seen["sheets"][1], 0);
    EXPECT_EQ (seen["host"].toString(), "object");
    EXPECT_EQ (seen["window"].toString(), "object");

    // The only requests that found nothing are files the markup names that are not written yet.
    pumpMessages (500);
    const auto named = filesNamedByPage (table);
    juce::StringArray absent;

    for (const auto& file : named)
        if (! isEmbedded (table, file))
            absent.add (file);

    // A file that is embedded, or that the markup does not name, is not in the absent list, so a
    // request for it that went unserved fails the test.
    for (const auto& file : editor.getUnservedFiles())
        EXPECT_TRUE (absent.contains (file)) << "the page asked for " << file << " and got nothing";

    RecordProperty ("unserved", editor.getUnservedFiles().joinIntoString (" ").toStdString());
    save (screenshot (editor), "editor-real-page.png");
}
} // namespace ob::test

int main (int argc, char** argv)
{
    // Checked ahead of everything else, so this run starts neither the display below nor the test
    // framework.
    if (argc >= 3 && juce::String (argv[1]) == ob::test::openBrowserThenCrashFlag)
        return ob::test::openBrowserThenCrash (argv[2]);

    // The helper process is this executable again, and listing the tests needs no display.
    if (ob::test::onlyListsTests (argc, argv) || (argc >= 2 && juce::String (argv[1]) == "--juce-gtkwebkitfork-child"))
        return ob::test::runEditorTests (argc, argv);

    // Has to stand before the tests start, since JUCE's GUI is initialised inside
    // runEditorTests(), and it stays alive until they have returned.
    const ob::test::TestDesktop desktop ("1920x1080x24");

    if (! desktop.isReady())
    {
        std::fprintf (stderr, "Xvfb did not start\n");
        return 1;
    }

    return ob::test::runEditorTests (argc, argv);
}
