/*
 * Runs a private X server for GUI tests and reads back which windows and processes those tests
 * leave behind. A TestDesktop builds a VirtualDisplay, which starts Xvfb through Child on one
 * display number after another until a server reports its own; only then are HOME and DISPLAY
 * changed. An empty display name therefore means that no server came up. Child keeps its process's
 * state in pid, exited and exitStatus, and the process is reaped once, in either isRunning or end.
 * The window queries go through Xlib, the process queries through Linux's /proc.
 */
#include "VirtualDisplay.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ob::test
{
using namespace std::chrono_literals;
namespace fs = std::filesystem;

Child::Child (const std::vector<std::string>& args, const std::vector<std::string>& environment, int keepFd)
{
    pid = fork();

    if (pid == 0)
    {
        // putenv keeps the pointer it is given, so each entry needs a copy that lasts until execv.
        for (const auto& e : environment)
            putenv (strdup (e.c_str()));

        const auto devNull = open ("/dev/null", O_RDWR);
        dup2 (devNull, STDIN_FILENO);
        dup2 (devNull, STDOUT_FILENO);
        dup2 (devNull, STDERR_FILENO);

        // Descriptors inherited from the test, such as the read end of the display pipe, must not
        // stay open in the child. This also closes devNull, whose duplicates remain as 0 to 2.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepFd)
                close (fd);

        std::vector<char*> argv;

        for (const auto& a : args)
            argv.push_back (const_cast<char*> (a.c_str()));

        argv.push_back (nullptr);
        // execv does not search PATH, so args[0] has to be a full path. It returns only on
        // failure; _exit then skips the exit handlers and stream buffers copied from the parent.
        execv (argv[0], argv.data());
        _exit (127);
    }
}

Child::~Child()
{
    end (0ms);
}

void Child::end (std::chrono::milliseconds grace)
{
    // This check may reap the process, after which its pid can be reused and must not be
    // signalled.
    if (! isRunning())
        return;

    if (grace > 0ms)
    {
        kill (pid, SIGTERM);

        if (waitForExit (grace))
            return;
    }

    kill (pid, SIGKILL);
    waitpid (pid, &exitStatus, 0);
    exited = true;
}

bool Child::isRunning()
{
    // After a failed fork pid is -1, which waitpid would take to mean any child, reaping processes
    // that belong to others.
    if (pid <= 0 || exited)
        return false;

    int status = 0;

    // With WNOHANG the result is 0 while the process runs. A status can be collected only once, so
    // it is stored here in its raw form: exit code 127 is read with WEXITSTATUS.
    if (waitpid (pid, &status, WNOHANG) == pid)
    {
        exited = true;
        exitStatus = status;
        return false;
    }

    return true;
}

bool Child::waitForExit (std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;

    while (isRunning())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (20ms);
    }

    return true;
}

namespace
{
/** Creates the atoms a window manager would, through a connection of its own. */
void internWindowManagerAtoms (const std::string& displayName)
{
    Display* display = nullptr;

    // Retries for about 5 seconds (100 pauses of 50 ms) before giving up without the atoms.
    for (int i = 0; i < 100 && display == nullptr; ++i)
        if ((display = XOpenDisplay (displayName.c_str())) == nullptr)
            std::this_thread::sleep_for (50ms);

    if (display == nullptr)
        return;

    for (const auto* atom : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_STATE", "_NET_WM_NAME", "_NET_WM_PID", "_NET_WM_PING", "_NET_SUPPORTED" })
        XInternAtom (display, atom, False);

    XSync (display, False);
    XCloseDisplay (display);
}
} // namespace

VirtualDisplay::VirtualDisplay (const std::string& screenSize)
{
    // Starting at 64 to 95 by pid makes test processes running side by side less likely to compete
    // for a number: pid 1000 gives 1000 % 32 = 8, so 72 is tried first.
    for (int number = 64 + getpid() % 32; number < 160 && name.empty(); ++number)
    {
        const auto numberText = std::to_string (number);
        int fds[2];

        if (pipe (fds) != 0)
            return;

        const auto writeFd = fds[1];
        server.emplace (std::vector<std::string> { "/usr/bin/Xvfb", std::string (":").append (numberText), "-displayfd", std::to_string (writeFd), "-noreset", "-nolisten", "tcp", "-screen", "0", screenSize },
                        std::vector<std::string> {},
                        writeFd);
        // The parent's copy of the write end must go, or the read below would never see the end of
        // the pipe when Xvfb exits.
        close (writeFd);

        std::string written;
        char c = 0;

        while (read (fds[0], &c, 1) == 1 && c != '\n')
            written += c;

        close (fds[0]);

        // Display 72 writes "72" and a newline, giving the name ":72". Anything else leaves name
        // empty, so the server is ended and the next number is tried.
        if (written == numberText)
            name = std::string (":").append (written);
        else
            server.reset();
    }

    if (! name.empty())
        internWindowManagerAtoms (name);
}

VirtualDisplay::~VirtualDisplay()
{
    if (server.has_value())
        server->end (2s);
}

TestDesktop::TestDesktop (const std::string& screenSize) : display (screenSize)
{
    if (! isReady())
        return;

    home = (fs::temp_directory_path() / ("ob-test-home-" + std::to_string (getpid()))).string();
    fs::create_directories (home);
    setenv ("HOME", home.c_str(), 1);

    // With these unset, programs fall back to folders under HOME, which is where browserFoldersIn
    // looks.
    for (const auto* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        unsetenv (name);

    setenv ("DISPLAY", display.name.c_str(), 1);
}

TestDesktop::~TestDesktop()
{
    if (! home.empty())
    {
        // Taking an error code keeps a failed removal from throwing out of the destructor.
        std::error_code error;
        fs::remove_all (home, error);
    }
}

bool onlyListsTests (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::string (argv[i]).rfind ("--gtest_list_tests", 0) == 0)
            return true;

    return false;
}

std::vector<unsigned long> windowsBelow (void* xDisplay, unsigned long parent)
{
    auto* display = static_cast<Display*> (xDisplay);
    Window root = 0, parentOut = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<unsigned long> found;

    if (XQueryTree (display, parent, &root, &parentOut, &children, &count) == 0)
        return found;

    // Each child is followed by its own descendants: A holding A1, then B, gives A, A1, B. The
    // parent itself is not listed.
    for (unsigned int i = 0; i < count; ++i)
    {
        found.push_back (children[i]);
        const auto below = windowsBelow (display, children[i]);
        found.insert (found.end(), below.begin(), below.end());
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

int viewableWindowsBelow (void* xDisplay, unsigned long parent)
{
    auto* display = static_cast<Display*> (xDisplay);
    int viewable = 0;

    for (const auto window : windowsBelow (display, parent))
    {
        XWindowAttributes attributes {};

        // IsViewable requires every ancestor to be mapped too, so a mapped window inside a hidden
        // one is not counted.
        if (XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable)
            ++viewable;
    }

    return viewable;
}

std::vector<std::string> helperCopiesRunBy (const std::vector<pid_t>& processes)
{
    std::vector<std::string> copies;

    for (const auto process : processes)
    {
        // The first argument, up to its terminating zero.
        std::ifstream cmdline ("/proc/" + std::to_string (process) + "/cmdline");
        std::string first;
        std::getline (cmdline, first, '\0');

        if (first.find ("_juce_linux_subprocess") != std::string::npos)
            copies.push_back (first);
    }

    return copies;
}

std::vector<std::string> browserFoldersIn (const std::string& home)
{
    std::vector<std::string> found;

    for (const auto& folder : { fs::path (home) / ".local/share", fs::path (home) / ".cache" })
    {
        std::error_code error;

        // A folder that does not exist sets error and yields no entries.
        for (const auto& entry : fs::directory_iterator (folder, error))
            if (entry.path().filename().string().find ("_juce_linux_subprocess") != std::string::npos)
                found.push_back (entry.path().string());
    }

    std::sort (found.begin(), found.end());
    return found;
}

pid_t parentOf (pid_t process)
{
    // /proc/<pid>/stat: "pid (name) state ppid ..."; the name may hold spaces and brackets. A
    // zombie counts as gone.
    std::ifstream stat ("/proc/" + std::to_string (process) + "/stat");
    const std::string text ((std::istreambuf_iterator<char> (stat)), std::istreambuf_iterator<char>());
    // Searching from the end copes with brackets in the name: "42 (a) b) S 7" leaves " S 7", so
    // the parent is 7. A process that is gone gives empty text and so 0.
    const auto close = text.rfind (')');
    char state = 0;
    int parent = 0;

    if (close == std::string::npos || std::sscanf (text.c_str() + close + 1, " %c %d", &state, &parent) != 2 || state == 'Z')
        return 0;

    return (pid_t) parent;
}

std::vector<pid_t> childProcesses()
{
    return childProcessesOf (getpid());
}

std::vector<pid_t> childProcessesOf (pid_t parent)
{
    std::vector<pid_t> children;
    std::error_code error;

    for (const auto& entry : fs::directory_iterator ("/proc", error))
    {
        const auto name = entry.path().filename().string();

        // Only all-digit names are processes; stoi would throw on others such as "self".
        if (name.empty() || ! std::all_of (name.begin(), name.end(), [] (char c)
                                           { return c >= '0' && c <= '9'; }))
            continue;

        if (const auto pid = (pid_t) std::stoi (name); parentOf (pid) == parent)
            children.push_back (pid);
    }

    return children;
}
} // namespace ob::test
