// The plug-in window's cost on this platform: the built bundle loaded through JUCE's VST3
// hosting, its editor opened on a virtual X display, and the processor time that this host and
// the browser's processes below it use over 20 s once the page has loaded, idle and with a
// compressing programme whose reduction moves all the time.
//
//   plugin_window_bench [path of a .vst3 bundle]   (the built one by default)

#include "../tests/host/HostWindowSupport.h"

#include <support/MessagePump.h>
#include <support/VirtualDisplay.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <unistd.h>

namespace
{
constexpr int loadMs = 10000;
constexpr int measureMs = 20000;

/** Processor time (user and system) of a process in clock ticks, 0 when it is gone. */
long ticksOf (pid_t process)
{
    std::ifstream stat ("/proc/" + std::to_string (process) + "/stat");
    const std::string text ((std::istreambuf_iterator<char> (stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind (')');
    long user = 0, system = 0;

    if (close == std::string::npos || std::sscanf (text.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &user, &system) != 2)
        return 0;

    return user + system;
}

/** The processor time of every process below this one (the browser's), by process. */
std::map<pid_t, long> browserTicks()
{
    std::map<pid_t, long> ticks;
    std::vector<pid_t> open { getpid() };

    while (! open.empty())
    {
        const auto parent = open.back();
        open.pop_back();

        for (const auto child : ob::test::childProcessesOf (parent))
        {
            ticks[child] = ticksOf (child);
            open.push_back (child);
        }
    }

    return ticks;
}

std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle);
    juce::String error;
    return found.isEmpty() ? nullptr : format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
}

/** Opens the editor, waits for the page, and prints the cores used while it stays open. */
bool measure (const juce::String& bundle, bool withAudio)
{
    auto plugin = load (bundle);

    if (plugin == nullptr)
    {
        std::fprintf (stderr, "no plug-in loaded from %s\n", bundle.toRawUTF8());
        return false;
    }

    plugin->prepareToPlay (48000.0, 512);
    std::optional<ob::test::AudioThread> audio;

    if (withAudio)
        audio.emplace (*plugin, true);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());

    if (editor == nullptr)
        return false;

    editor->setTopLeftPosition (20, 20);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ob::test::pumpMessages (loadMs);

    const auto hostBefore = ticksOf (getpid());
    const auto browserBefore = browserTicks();
    ob::test::pumpMessages (measureMs);
    const auto hostAfter = ticksOf (getpid());
    const auto browserAfter = browserTicks();

    long browser = 0;

    for (const auto& [process, ticks] : browserAfter)
    {
        const auto before = browserBefore.find (process);
        browser += ticks - (before == browserBefore.end() ? 0 : before->second);
    }

    const auto cores = [] (long ticks)
    { return (double) ticks / (double) sysconf (_SC_CLK_TCK) / (measureMs / 1000.0); };
    std::printf ("%-24s %4d x %-4d %8.3f %10.3f %8.3f %10d\n",
                 withAudio ? "compressing programme" : "idle",
                 editor->getWidth(),
                 editor->getHeight(),
                 cores (hostAfter - hostBefore),
                 cores (browser),
                 cores (hostAfter - hostBefore + browser),
                 (int) browserAfter.size());

    editor.reset();
    ob::test::pumpMessages (500);
    audio.reset();
    plugin->releaseResources();
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    // The plug-in binary sits three folders below its bundle.
    const auto built = juce::File (juce::String::fromUTF8 (OB_BENCH_PLUGIN_BINARY)).getParentDirectory().getParentDirectory().getParentDirectory();
    const auto bundle = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).getFullPathName() : built.getFullPathName();
    const ob::test::TestDesktop desktop ("1280x1024x24");

    if (! desktop.isReady())
    {
        std::fprintf (stderr, "Xvfb did not start\n");
        return 1;
    }

    const juce::ScopedJuceInitialiser_GUI juceRunning;
    XSetErrorHandler (ob::test::ignoreXErrors);
    std::printf ("Cores used over %d s with the editor open, from %d s after it opened\n", measureMs / 1000, loadMs / 1000);
    std::printf ("%-24s %-11s %8s %10s %8s %10s\n", "", "window", "host", "browser", "all", "processes");

    for (const auto withAudio : { false, true })
        if (! measure (bundle, withAudio))
            return 1;

    return 0;
}
