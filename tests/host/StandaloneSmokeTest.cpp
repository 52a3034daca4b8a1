#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using namespace std::chrono_literals;

/** A child process, killed and reaped when it goes out of scope unless it was ended before. */
class Child
{
public:
    Child (const std::vector<std::string>& args, const std::vector<std::string>& environment, int keepFd = -1)
    {
        pid = fork();

        if (pid == 0)
        {
            for (const auto& e : environment)
                putenv (strdup (e.c_str()));

            const auto devNull = open ("/dev/null", O_RDWR);
            dup2 (devNull, STDIN_FILENO);
            dup2 (devNull, STDOUT_FILENO);
            dup2 (devNull, STDERR_FILENO);

            if (keepFd < 0)
                closeFrom (3);

            std::vector<char*> argv;

            for (const auto& a : args)
                argv.push_back (const_cast<char*> (a.c_str()));

            argv.push_back (nullptr);
            execv (argv[0], argv.data());
            _exit (127);
        }
    }

    ~Child()
    {
        end (0ms);
    }

    /** Asks the process to quit (SIGTERM), gives it up to grace to do so, and kills it after
        that; the process is reaped either way. A server that is simply killed leaves its lock
        and socket files behind. */
    void end (std::chrono::milliseconds grace)
    {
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

    bool isRunning()
    {
        if (pid <= 0 || exited)
            return false;

        int status = 0;

        if (waitpid (pid, &status, WNOHANG) == pid)
        {
            exited = true;
            exitStatus = status;
            return false;
        }

        return true;
    }

    /** Waits up to timeout for the process to end; true when it did. */
    bool waitForExit (std::chrono::milliseconds timeout)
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

    pid_t pid = -1;
    bool exited = false;
    int exitStatus = 0;

private:
    static void closeFrom (int first)
    {
        for (int fd = first; fd < 1024; ++fd)
            close (fd);
    }
};

/** Xvfb on a free display number well away from 0: a JUCE process without DISPLAY (the other
    tests) opens display 0, and must not meet this server, which goes away with the test. Xvfb
    writes the number into a pipe once it is ready, or exits when the number is taken (the pipe
    then ends without it); a lock file left by a server that is gone it removes itself. */
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        for (int number = 64 + getpid() % 32; number < 160 && name.empty(); ++number)
        {
            const auto numberText = std::to_string (number);
            int fds[2];

            if (pipe (fds) != 0)
                return;

            const auto writeFd = fds[1];
            server.emplace (std::vector<std::string> { "/usr/bin/Xvfb", std::string (":").append (numberText), "-displayfd", std::to_string (writeFd), "-nolisten", "tcp", "-screen", "0", "1280x1024x24" },
                            std::vector<std::string> {},
                            writeFd);
            close (writeFd);

            std::string written;
            char c = 0;

            while (read (fds[0], &c, 1) == 1 && c != '\n')
                written += c;

            close (fds[0]);

            if (written == numberText)
                name = std::string (":").append (written);
            else
                server.reset();
        }
    }

    /** Ended with SIGTERM, so that the server removes its lock and socket files. */
    ~VirtualDisplay()
    {
        if (server.has_value())
            server->end (2s);
    }

    VirtualDisplay (const VirtualDisplay&) = delete;
    VirtualDisplay& operator= (const VirtualDisplay&) = delete;

    std::string name;
    std::optional<Child> server;
};

std::string windowName (Display* display, Window window)
{
    // _NET_WM_NAME first (UTF-8), then the ICCCM name in whatever encoding it was set.
    const auto netWmName = XInternAtom (display, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string name;

    if (XGetWindowProperty (display, window, netWmName, 0, 1024, False, AnyPropertyType, &type, &format, &count, &remaining, &data) == Success && data != nullptr)
    {
        if (format == 8)
            name.assign (reinterpret_cast<char*> (data), count);

        XFree (data);
    }

    if (! name.empty())
        return name;

    XTextProperty property {};

    if (XGetWMName (display, window, &property) != 0 && property.value != nullptr)
    {
        char** list = nullptr;
        int items = 0;

        if (Xutf8TextPropertyToTextList (display, &property, &list, &items) >= Success && items > 0 && list != nullptr)
            name = list[0];

        if (list != nullptr)
            XFreeStringList (list);

        XFree (property.value);
    }

    return name;
}

Window findWindowNamed (Display* display, Window parent, const std::string& title)
{
    Window root = 0, parentOut = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, parent, &root, &parentOut, &children, &count) == 0)
        return 0;

    Window found = 0;

    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        XWindowAttributes attributes {};

        if (windowName (display, children[i]) == title && XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            found = children[i];
        else
            found = findWindowNamed (display, children[i], title);
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

/** Asks the window to close: as a window manager would (WM_DELETE_WINDOW, for a native title
    bar), and by a click on the close button at the right end of JUCE's own title bar. */
void requestClose (Display* display, Window window)
{
    XEvent message {};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    message.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &message);

    XWindowAttributes attributes {};

    if (XGetWindowAttributes (display, window, &attributes) == 0)
        return;

    // JUCE's title bar is 26 pixels high; its buttons are 1.2 times as wide, close the rightmost.
    const int x = attributes.width - 15;
    const int y = 13;

    for (const auto type : { MotionNotify, ButtonPress, ButtonRelease })
    {
        XEvent click {};
        click.xbutton.type = type;
        click.xbutton.window = window;
        click.xbutton.root = DefaultRootWindow (display);
        click.xbutton.x = x;
        click.xbutton.y = y;
        click.xbutton.x_root = attributes.x + x;
        click.xbutton.y_root = attributes.y + y;
        click.xbutton.same_screen = True;
        click.xbutton.time = CurrentTime;

        if (type == MotionNotify)
        {
            click.xmotion.state = 0;
        }
        else
        {
            click.xbutton.button = Button1;
            click.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        }

        XSendEvent (display, window, True, type == MotionNotify ? PointerMotionMask : (type == ButtonPress ? ButtonPressMask : ButtonReleaseMask), &click);
        XFlush (display);
        std::this_thread::sleep_for (50ms);
    }
}

/** The program's window may vanish between our finding it and our talking to it (it is closing,
    or JUCE recreates it); Xlib's default handler would end this test process on the first
    BadWindow, so errors are ignored and every call's result is checked instead. */
int ignoreXErrors (Display*, XErrorEvent*)
{
    return 0;
}

std::string readFile (const fs::path& path)
{
    std::ifstream in (path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

TEST (Standalone, OpensItsWindowAndKeepsItsSettings)
{
    const VirtualDisplay display;
    ASSERT_FALSE (display.name.empty()) << "Xvfb did not start";

    const auto home = fs::temp_directory_path() / ("ruva-smoke-" + std::to_string (getpid()));
    fs::remove_all (home);
    fs::create_directories (home);

    Display* x = nullptr;

    for (int i = 0; i < 100 && x == nullptr; ++i)
    {
        x = XOpenDisplay (display.name.c_str());

        if (x == nullptr)
            std::this_thread::sleep_for (50ms);
    }

    ASSERT_NE (x, nullptr) << "cannot reach " << display.name;
    XSetErrorHandler (ignoreXErrors);

    // Under the address sanitizer, leaks reported at exit belong to the system libraries that
    // JUCE loads and unloads at run time; they would turn the exit status into 1.
    Child program ({ OB_TEST_STANDALONE }, { "HOME=" + home.string(), "DISPLAY=" + display.name, "ASAN_OPTIONS=detect_leaks=0" });
    ASSERT_GT (program.pid, 0);

    const std::string title = "Marlow Ruva Vesk";
    Window window = 0;
    const auto deadline = std::chrono::steady_clock::now() + 30s;

    while (window == 0 && program.isRunning() && std::chrono::steady_clock::now() < deadline)
    {
        window = findWindowNamed (x, DefaultRootWindow (x), title);

        if (window == 0)
            std::this_thread::sleep_for (100ms);
    }

    ASSERT_NE (window, 0u) << "no window titled \"" << title << "\" appeared; the program "
                           << (program.isRunning() ? "is still running" : "has ended with status " + std::to_string (program.exitStatus));

    // Closing the window saves the processor's state and quits, writing the settings file.
    // The request is repeated until the program reacts: it may still be settling its devices.
    auto closed = false;

    for (int attempt = 0; attempt < 20 && ! closed; ++attempt)
    {
        requestClose (x, window);
        closed = program.waitForExit (1s);
    }

    if (! closed)
        kill (program.pid, SIGINT);

    EXPECT_TRUE (closed || program.waitForExit (10s)) << "the program did not quit";
    EXPECT_TRUE (WIFEXITED (program.exitStatus) && WEXITSTATUS (program.exitStatus) == 0) << "exit status " << program.exitStatus;
    XCloseDisplay (x);

    const auto settings = home / ".config" / "Marlow Ruva Vesk.settings";
    ASSERT_TRUE (fs::exists (settings)) << settings;

    // JUCE's properties file: XML with one VALUE element per key.
    const auto xml = juce::parseXML (juce::File (settings.string()));
    ASSERT_NE (xml, nullptr) << readFile (settings);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");

    juce::StringArray keys;
    juce::String filterState;

    for (const auto* value : xml->getChildWithTagNameIterator ("VALUE"))
    {
        keys.add (value->getStringAttribute ("name"));

        if (value->getStringAttribute ("name") == "filterState")
            filterState = value->getStringAttribute ("val");
    }

    for (const auto* key : { "audioSetup", "shouldMuteInput", "filterState", "windowX", "windowY" })
        EXPECT_TRUE (keys.contains (key)) << key << " missing from " << readFile (settings);

    // The kept state is the processor's own block: "VC2!", the length, the XML of the parameters.
    juce::MemoryBlock state;
    ASSERT_TRUE (state.fromBase64Encoding (filterState));
    ASSERT_GT (state.getSize(), 9u);
    EXPECT_EQ (juce::String (static_cast<const char*> (state.getData()), 4), "VC2!");

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, (int) state.getSize() - 9);
    const auto root = juce::parseXML (text);
    ASSERT_NE (root, nullptr) << text;
    EXPECT_EQ (root->getTagName(), "OBPLUGIN");
    EXPECT_EQ (root->getNumChildElements(), 6);

    fs::remove_all (home);
}
