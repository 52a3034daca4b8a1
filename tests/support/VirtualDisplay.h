#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace ob::test
{
/** A child process, killed and reaped when it goes out of scope unless it was ended before. */
class Child
{
public:
    /** Starts args[0] with args, the extra environment entries and stdin/stdout/stderr on
        /dev/null; every other descriptor is closed but keepFd. */
    Child (const std::vector<std::string>& args, const std::vector<std::string>& environment, int keepFd = -1);
    ~Child();

    Child (const Child&) = delete;
    Child& operator= (const Child&) = delete;

    /** Asks the process to quit (SIGTERM), gives it up to grace to do so, and kills it after
        that; the process is reaped either way. A server that is simply killed leaves its lock
        and socket files behind. */
    void end (std::chrono::milliseconds grace);

    bool isRunning();

    /** Waits up to timeout for the process to end; true when it did. */
    bool waitForExit (std::chrono::milliseconds timeout);

    pid_t pid = -1;
    bool exited = false;
    int exitStatus = 0;
};

/** Xvfb on a free display number well away from 0: a JUCE process without DISPLAY opens
    display 0, and must not meet this server, which goes away with its owner. Xvfb writes the
    number into a pipe once it is ready, or exits when the number is taken (the pipe then ends
    without it); a lock file left by a server that is gone it removes itself.

    There is no window manager on it, so the server never resets (-noreset) and the atoms a
    window manager would have made exist before any JUCE window opens: JUCE looks them up
    without creating them, and would otherwise run without them. */
class VirtualDisplay
{
public:
    explicit VirtualDisplay (const std::string& screenSize = "1280x1024x24");
    ~VirtualDisplay();

    VirtualDisplay (const VirtualDisplay&) = delete;
    VirtualDisplay& operator= (const VirtualDisplay&) = delete;

    std::string name;
    std::optional<Child> server;
};

/** A virtual display and a home folder of the test's own (for the browser's caches and stored
    data), made this process's DISPLAY and HOME while it lives; the XDG folders follow HOME. */
class TestDesktop
{
public:
    explicit TestDesktop (const std::string& screenSize);
    ~TestDesktop();

    TestDesktop (const TestDesktop&) = delete;
    TestDesktop& operator= (const TestDesktop&) = delete;

    bool isReady() const { return ! display.name.empty(); }

    VirtualDisplay display;
    std::string home;
};

/** Whether the arguments ask only for the list of tests (as CTest does at build time). */
bool onlyListsTests (int argc, char** argv);

/** Every window below parent, depth first, and the viewable ones among them. */
std::vector<unsigned long> windowsBelow (void* xDisplay, unsigned long parent);
int viewableWindowsBelow (void* xDisplay, unsigned long parent);

/** The helper copies that these processes run (their first argument names the copy). */
std::vector<std::string> helperCopiesRunBy (const std::vector<pid_t>& processes);

/** The browser engine's data and cache folders under home named after a helper copy. */
std::vector<std::string> browserFoldersIn (const std::string& home);

/** The parent of a running process, or 0. */
pid_t parentOf (pid_t process);

/** The processes whose parent is this one, or the given one. */
std::vector<pid_t> childProcesses();
std::vector<pid_t> childProcessesOf (pid_t parent);
} // namespace ob::test
