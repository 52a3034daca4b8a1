#include <support/VirtualDisplay.h>

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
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
using ob::test::Child;
using ob::test::VirtualDisplay;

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
    for (const auto window : ob::test::windowsBelow (display, parent))
    {
        XWindowAttributes attributes {};

        if (windowName (display, window) == title && XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable)
            return window;
    }

    return 0;
}

std::string readFile (const fs::path& path)
{
    std::ifstream in (path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/** The process that owns a window, as the window says (_NET_WM_PID), or 0. */
pid_t windowProcess (Display* display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;

    if (XGetWindowProperty (display, window, XInternAtom (display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success && data != nullptr)
    {
        if (format == 32 && count == 1)
            pid = (pid_t) * reinterpret_cast<unsigned long*> (data);

        XFree (data);
    }

    return pid;
}

/** The web editor: a window embedded below parent (it carries _XEMBED_INFO) that belongs to the
    browser view's helper, a child process of program started as its web-view child. */
Window findWebEditor (Display* display, Window parent, pid_t program)
{
    const auto xembedInfo = XInternAtom (display, "_XEMBED_INFO", False);

    for (const auto window : ob::test::windowsBelow (display, parent))
    {
        int propertyCount = 0;
        auto* properties = XListProperties (display, window, &propertyCount);
        const auto embedded = properties != nullptr && std::find (properties, properties + propertyCount, xembedInfo) != properties + propertyCount;

        if (properties != nullptr)
            XFree (properties);

        const auto owner = embedded ? windowProcess (display, window) : 0;

        if (owner > 0 && ob::test::parentOf (owner) == program
            && readFile ("/proc/" + std::to_string (owner) + "/cmdline").find ("--juce-gtkwebkitfork-child") != std::string::npos)
            return window;
    }

    return 0;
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

    // The editor is the web view: the browser's helper embeds its window in the program's.
    Window webEditor = 0;

    while (webEditor == 0 && program.isRunning() && std::chrono::steady_clock::now() < deadline)
    {
        webEditor = findWebEditor (x, window, program.pid);

        if (webEditor == 0)
            std::this_thread::sleep_for (100ms);
    }

    EXPECT_NE (webEditor, 0u) << "no web view embedded in the program's window";
    XWindowAttributes editorAttributes {};

    if (webEditor != 0 && XGetWindowAttributes (x, webEditor, &editorAttributes) != 0)
    {
        // No window scale saved yet, and the screen fits the design size.
        EXPECT_EQ (editorAttributes.width, 900);
        EXPECT_EQ (editorAttributes.height, 560);
    }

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
