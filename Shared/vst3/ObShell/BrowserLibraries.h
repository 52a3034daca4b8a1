#pragma once

#include <functional>
#include <vector>

namespace ob
{
/** Keeps the browser engine's libraries loaded until the process ends.

    On Linux JUCE opens WebKitGTK and GTK in the host process itself and closes them again when
    it shuts down, while threads those libraries started are still running: the process then
    crashes on its way out (or, for a plug-in, when the host unloads it). Opened once more here
    with RTLD_NODELETE, they stay mapped.

    Only what JUCE opened is kept, never the other engine: JUCE takes the newer WebKit with
    libsoup 3 when it is there and the older one with libsoup 2 otherwise, and the two HTTP
    libraries must never meet in one process (libsoup ends a process that holds both). */

/** The names JUCE opens, in its order: each WebKit set (engine, script engine, HTTP library),
    the newer first, then GTK and GLib. */
struct BrowserLibraryNames
{
    std::vector<std::vector<const char*>> engineSets;
    std::vector<const char*> toolkit;
};

const BrowserLibraryNames& browserLibraryNames();

/** The libraries to keep, given which names are loaded: the first engine set that is loaded
    whole (the one JUCE took) and the loaded toolkit libraries. */
std::vector<const char*> librariesToKeep (const BrowserLibraryNames& names, const std::function<bool (const char*)>& isLoaded);

/** Keeps what the process's browser view loaded; a look-up that loads nothing new tells which.
    Call it once the browser view exists. Elsewhere than on Linux this does nothing. Message
    thread. */
void keepBrowserLibrariesLoaded();
} // namespace ob
