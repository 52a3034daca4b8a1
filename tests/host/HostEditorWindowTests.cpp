#include "HostFixture.h"
#include "HostWindowMain.h"
#include "HostWindowSupport.h"

#include <support/MessagePump.h>
#include <support/VirtualDisplay.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ob::test
{
namespace
{
namespace fs = std::filesystem;

/** The virtual display's server: a child of this process that is no browser helper. */
pid_t displayServer = 0;

/** The test's own home folder. */
std::string testHome;

std::string listed (const std::vector<std::string>& paths)
{
    std::string text;

    for (const auto& p : paths)
        text += "\n  " + p;

    return text;
}

/** The files this process maps, each once. */
std::set<std::string> mappedFiles()
{
    std::ifstream maps ("/proc/self/maps");
    std::set<std::string> files;

    // address perms offset device inode path
    for (std::string line; std::getline (maps, line);)
        if (const auto slash = line.find (" /"); slash != std::string::npos)
            files.insert (line.substr (slash + 1));

    return files;
}

/** The mapped files whose name starts with prefix. */
std::vector<std::string> mappedLibraries (const std::string& prefix)
{
    std::vector<std::string> found;

    for (const auto& file : mappedFiles())
        if (fs::path (file).filename().string().starts_with (prefix))
            found.push_back (file);

    return found;
}

/** The folders of the library search path. */
std::vector<std::string> librarySearchPath()
{
    const auto* value = std::getenv ("LD_LIBRARY_PATH");
    std::vector<std::string> folders;
    std::stringstream path (value != nullptr ? value : "");

    for (std::string folder; std::getline (path, folder, ':');)
        folders.push_back (folder);

    return folders;
}
} // namespace

TEST (HostedEditorWindow, MapsOneWebKitAndOneHttpLibraryOnly)
{
    // Stand-ins for the older WebKit set sit on the library path, where a look-up by name finds
    // them first.
    const auto standIns = [&]
    {
        std::vector<std::string> found;

        for (const auto& folder : librarySearchPath())
            for (const auto* name : { "libwebkit2gtk-4.0.so", "libjavascriptcoregtk-4.0.so", "libsoup-2.4.so" })
                if (fs::exists (fs::path (folder) / name))
                    found.push_back ((fs::path (folder) / name).string());

        return found;
    }();
    ASSERT_EQ (standIns.size(), 3u) << "the stand-ins are not on the library path:" << listed (librarySearchPath());

    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (20, 20);
    editor->addToDesktop (0);
    editor->setVisible (true);

    // The browser view exists once its helper runs.
    ASSERT_TRUE (runUntil ([&]
                           { return ! helperCopiesRunBy (childProcesses()).empty(); },
                           20000));
    pumpMessages (500);

    for (const auto* prefix : { "libwebkit2gtk-", "libjavascriptcoregtk-", "libsoup-" })
    {
        const auto found = mappedLibraries (prefix);
        EXPECT_EQ (found.size(), 1u) << prefix << " mapped:" << listed (found);
    }

    for (const auto& file : mappedFiles())
        for (const auto& standIn : standIns)
            EXPECT_FALSE (fs::equivalent (file, standIn)) << "the stand-in " << standIn << " was loaded";

    editor.reset();
    pumpMessages (500);
    plugin.reset();
}

TEST (HostedEditorWindow, OpensAndClosesFiftyTimesWhileAudioRuns)
{
    Display* x = XOpenDisplay (nullptr);
    ASSERT_NE (x, nullptr);
    XSetErrorHandler (ignoreXErrors);
    const auto windowsBefore = viewableWindowsBelow (x, DefaultRootWindow (x));
    // The list is taken afresh on each call, so the same lambda serves to wait for a helper to
    // start and to end. The display server is a child process too; without the erase the list
    // would never become empty.
    const auto helpers = []
    {
        auto children = childProcesses();
        std::erase (children, displayServer);
        return children;
    };

    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* threshold = findParameter (*plugin, "Threshold");
    ASSERT_NE (threshold, nullptr);

    // Starting from no folders means that whatever is found later was left by this run.
    ASSERT_TRUE (browserFoldersIn (testHome).empty());
    std::vector<std::string> copies;
    {
        // The inner scope ends the audio thread before plugin.reset() below. The order of
        // declaration gives the same on an early return from a failed ASSERT: audio is destroyed,
        // and its thread joined, before plugin.
        const AudioThread audio (*plugin);

        for (int round = 0; round < 50; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr) << "round " << round;
            editor->setTopLeftPosition (20, 20);
            editor->addToDesktop (0);
            editor->setVisible (true);

            // The browser helper starts once the plug-in's editor sits in the window.
            ASSERT_TRUE (runUntil ([&]
                                   { return ! helpers().empty(); },
                                   20000))
                << "no browser helper in round " << round;
            // This must be read while the helper runs, since it is found through the process list,
            // which is empty once the window has closed.
            const auto copy = helperCopiesRunBy (helpers());
            ASSERT_EQ (copy.size(), 1u) << "round " << round;
            copies.push_back (copy.front());

            threshold->beginChangeGesture();
            // The value walks from 0.0 to 0.9 and starts over every ten rounds: round 37 sets 0.7.
            threshold->setValueNotifyingHost ((float) (round % 10) / 10.0f);
            threshold->endChangeGesture();
            // The window's lifetime varies from 100 to 180 ms, so that closing meets the page at
            // different ages: round 37 waits 100 + 20 * 2 = 140 ms.
            pumpMessages (100 + 20 * (round % 5));

            editor.reset();
            EXPECT_TRUE (runUntil ([&]
                                   { return helpers().empty(); },
                                   10000))
                << "a helper outlived the window in round " << round;

            // The helper copy went with the window, and the browser's data and cache folders are
            // never named after it (they are named after the host).
            EXPECT_FALSE (fs::exists (copies.back())) << copies.back() << " left after round " << round;
            const auto left = browserFoldersIn (testHome);
            EXPECT_TRUE (left.empty()) << "left after round " << round << ":" << listed (left);
        }

        EXPECT_GT (audio.blocks.load(), 50);
        EXPECT_FALSE (audio.silentOrBroken.load());
    }

    pumpMessages (200);
    EXPECT_EQ (viewableWindowsBelow (x, DefaultRootWindow (x)), windowsBefore) << "a window was left on the screen";
    EXPECT_TRUE (helpers().empty());

    // The state still saves after all that.
    EXPECT_GT (componentState (*plugin).getSize(), wrapperTrailer().getSize());
    plugin.reset();
    XCloseDisplay (x);

    // Nothing came back once the browser's own processes had time to end.
    pumpMessages (1000);
    auto left = browserFoldersIn (testHome);

    for (const auto& copy : copies)
        if (fs::exists (copy))
            left.push_back (copy);

    EXPECT_TRUE (left.empty()) << "left after the plug-in went:" << listed (left);
}
} // namespace ob::test

int main (int argc, char** argv)
{
    return ob::test::runOnTestDesktop (argc, argv, "1920x1080x24", [] (const ob::test::TestDesktop& desktop)
                                       {
                                           ob::test::displayServer = desktop.display.server->pid;
                                           ob::test::testHome = desktop.home; });
}
