// The processor cost of the plug-in's open window: the built bundle, loaded through JUCE's VST3
// hosting, shows its editor in a host window on a virtual display; once the page is up, this
// process (the host, audio included) and its browser processes are measured apart, first with no
// audio, then while a programme is compressed with a reduction that never rests.
//
// Usage: window_cpu_bench [bundle folder]   (the bundle this build made by default)

#include "ProcessTreeCpu.h"

#include <host/HostWindowSupport.h>
#include <support/MessagePump.h>
#include <support/VirtualDisplay.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <set>

namespace
{
using namespace ob;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int pageWidth = 900, pageHeight = 560;
constexpr int loadTimeoutMs = 30000, settleMs = 3000, measureMs = 20000;
// Reading /proc costs this process a little time, which its own figure includes: once a second
// keeps it small, and a browser process that ends in between loses no more than a second.
constexpr int sampleEveryMs = 1000;

juce::File builtBundle()
{
    // The plug-in binary sits in Contents/<arch>-linux below the bundle.
    return juce::File (juce::String::fromUTF8 (OB_BENCH_PLUGIN_BINARY)).getParentDirectory().getParentDirectory().getParentDirectory();
}

std::unique_ptr<juce::AudioPluginInstance> loadFrom (const juce::File& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
    {
        std::fprintf (stderr, "no plug-in found in %s\n", bundle.getFullPathName().toRawUTF8());
        return {};
    }

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);

    if (instance == nullptr)
        std::fprintf (stderr, "the plug-in did not load: %s\n", error.toRawUTF8());

    return instance;
}

/** A two-tone programme whose level wanders between about -13 and -1 dBFS, slowly and a little
    faster on top: 5 to 17 dB over the default threshold of -18 dB, so the reduction and the
    meters move all the time. */
void wanderingProgramme (juce::AudioBuffer<float>& block, juce::int64 firstSample)
{
    constexpr auto twoPi = juce::MathConstants<double>::twoPi;

    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const auto t = (double) (firstSample + i) / sampleRate;
        const auto db = -7.0 + 4.5 * std::sin (twoPi * 0.37 * t) + 1.5 * std::sin (twoPi * 2.3 * t);
        const auto gain = std::pow (10.0, db / 20.0);

        for (int c = 0; c < block.getNumChannels(); ++c)
        {
            const auto tone = 0.7 * std::sin (twoPi * (220.0 + c) * t) + 0.3 * std::sin (twoPi * 331.0 * t);
            block.setSample (c, i, (float) (gain * tone));
        }
    }
}

/** Whether the page has drawn into the window: before it, the window is one or two flat colours. */
bool pageIsShowing (Display* x, juce::Rectangle<int> area)
{
    XImage* image = XGetImage (x, DefaultRootWindow (x), area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap);

    if (image == nullptr)
        return false;

    std::set<unsigned long> colours;

    for (int row = 0; row < area.getHeight(); row += 8)
        for (int col = 0; col < area.getWidth(); col += 8)
            colours.insert (XGetPixel (image, col, row));

    XDestroyImage (image);
    return colours.size() > 50;
}

struct Case
{
    const char* name;
    bool audio;
};

/** Opens the editor, waits for the page, measures, closes; nothing when the page never came. */
std::optional<bench::TreeCores> measure (juce::AudioPluginInstance& plugin, const Case& c, Display* x, pid_t displayServer)
{
    std::optional<test::AudioThread> audio;

    if (c.audio)
        audio.emplace (plugin, wanderingProgramme, test::Pace::realTime);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

    if (editor == nullptr)
    {
        std::fprintf (stderr, "the plug-in made no editor\n");
        return {};
    }

    editor->setTopLeftPosition (20, 20);
    editor->addToDesktop (0);
    editor->setVisible (true);

    if (editor->getWidth() != pageWidth || editor->getHeight() != pageHeight)
        std::fprintf (stderr, "the window opened at %d x %d, not %d x %d\n", editor->getWidth(), editor->getHeight(), pageWidth, pageHeight);

    const auto window = editor->getScreenBounds();

    if (! test::runUntil ([&]
                          { return pageIsShowing (x, window); },
                          loadTimeoutMs))
    {
        std::fprintf (stderr, "the page did not show in %d s\n", loadTimeoutMs / 1000);
        return {};
    }

    test::pumpMessages (settleMs);

    bench::ProcessTreeCpu cpu (displayServer);
    cpu.sample();

    for (int waited = 0; waited < measureMs; waited += sampleEveryMs)
    {
        test::pumpMessages (sampleEveryMs);
        cpu.sample();
    }

    const auto result = cpu.cores();

    if (audio.has_value() && audio->silentOrBroken.load())
        std::fprintf (stderr, "the plug-in's output was not finite\n");

    return result;
}

int run (const juce::File& bundle, const test::TestDesktop& desktop)
{
    Display* x = XOpenDisplay (nullptr);

    if (x == nullptr)
    {
        std::fprintf (stderr, "the virtual display did not open\n");
        return 1;
    }

    XSetErrorHandler (test::ignoreXErrors);
    auto plugin = loadFrom (bundle);

    if (plugin == nullptr)
        return 1;

    plugin->prepareToPlay (sampleRate, blockSize);
    const auto displayServer = desktop.display.server->pid;
    std::printf ("%s\nwindow %d x %d; cores averaged over %d s from %d s after the page showed\n\n", bundle.getFullPathName().toRawUTF8(), pageWidth, pageHeight, measureMs / 1000, settleMs / 1000);
    std::printf ("%-12s %8s %8s %8s %10s\n", "cores", "host", "browser", "total", "X server");
    int failed = 0;

    for (const auto& c : { Case { "idle", false }, Case { "compressing", true } })
    {
        if (const auto cores = measure (*plugin, c, x, displayServer))
            std::printf ("%-12s %8.3f %8.3f %8.3f %10.3f\n", c.name, cores->own, cores->browser, cores->own + cores->browser, cores->displayServer);
        else
            ++failed;

        // The browser's processes go with the window, before the next case opens one.
        test::runUntil ([&]
                        {
                            auto children = test::childProcesses();
                            std::erase (children, displayServer);
                            return children.empty(); },
                        10000);

        std::fflush (stdout);
    }

    std::printf ("\nhost: this process (the plug-in, its audio and the host window); browser: all its\n"
                 "other descendants (the view's helper, the web and network processes); total: the two.\n"
                 "The X server draws the frames it is sent; it is shown apart, outside the total.\n");
    plugin->releaseResources();
    plugin.reset();
    XCloseDisplay (x);
    return failed == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const auto bundle = argc > 1 ? juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]))) : builtBundle();
    return ob::test::runOnDesktop ("1280x1024x24", [&] (const ob::test::TestDesktop& desktop)
                                   { return run (bundle, desktop); });
}
