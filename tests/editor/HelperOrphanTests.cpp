#include "HelperOrphanTests.h"

#include <support/MessagePump.h>
#include <support/VirtualDisplay.h>

#include <juce_gui_extra/juce_gui_extra.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

#include <unistd.h>

namespace ob::test
{
namespace
{
using namespace std::chrono_literals;

/** The browser view's helper among this process's children: JUCE starts it as this executable
    again, with its own flag. */
std::optional<pid_t> browserHelper()
{
    for (const auto child : childProcesses())
    {
        std::ifstream file ("/proc/" + std::to_string (child) + "/cmdline");
        const std::string cmdline { std::istreambuf_iterator<char> (file), {} };

        if (cmdline.find ("--juce-gtkwebkitfork-child") != std::string::npos)
            return child;
    }

    return std::nullopt;
}
} // namespace

int openBrowserThenCrash (const char* helperFile)
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    { return nullptr; };
    const juce::ScopedJuceInitialiser_GUI juceRunning;

    juce::WebBrowserComponent browser;
    browser.setBounds (0, 0, 400, 300);
    browser.addToDesktop (0);
    browser.setVisible (true);
    browser.goToURL ("data:text/html,<p>open</p>");

    std::optional<pid_t> helper;

    if (! runUntil ([&]
                    { return (helper = browserHelper()).has_value(); },
                    20000))
        return 1;

    std::ofstream (helperFile) << *helper << '\n';

    // A crash: nothing is closed or told, and the helper is handed to another parent.
    std::raise (SIGKILL);
    return 1;
}

/** A host that crashes with the window open leaves no browser helper behind: JUCE's helper,
    left to itself, spins on its closed command pipe for as long as the machine runs. */
TEST (BrowserHelper, EndsSoonAfterTheProgramThatStartedItCrashes)
{
    const auto helperFile = juce::File::createTempFile ("helper");
    Child crashing ({ juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString(),
                      openBrowserThenCrashFlag,
                      helperFile.getFullPathName().toStdString() },
                    {});
    ASSERT_TRUE (crashing.waitForExit (30s)) << "the program never crashed";

    const auto helper = (pid_t) helperFile.loadFileAsString().getIntValue();
    helperFile.deleteFile();
    ASSERT_GT (helper, 0) << "the program saw no browser helper";

    const auto deadline = std::chrono::steady_clock::now() + 5s;

    while (statOf (helper).has_value() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (50ms);

    const auto stillThere = statOf (helper).has_value();

    // Not left spinning on the test machine either.
    if (stillThere)
        kill (helper, SIGKILL);

    EXPECT_FALSE (stillThere) << "the browser helper outlived its program by 5 s";
}
} // namespace ob::test
