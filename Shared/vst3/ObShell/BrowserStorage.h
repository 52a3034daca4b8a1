#pragma once

#include <juce_core/juce_core.h>

namespace ob
{
/** Where the browser engine keeps the plug-in's page storage on Linux.

    WebKitGTK names its data folder (XDG_DATA_HOME) and its cache folder (XDG_CACHE_HOME) after
    the program name of the process it runs in. A plug-in's browser view runs in JUCE's helper,
    a copy of the helper under a random name that changes with every opening, so the page would
    find no storage of an earlier opening. The helper enters through the bundle's entry, which
    first gives the process a stable name: one per host program and DPI mode, as the profile
    folder is. The standalone program runs its helper from itself, under its own stable name,
    which stays. */

/** The program name for the storage of a host program: "Ombrel-WebView-" and the name of the
    host's profile folder. */
juce::String browserStorageName (const juce::String& hostExecutablePath, int dpiAwareness);

/** Whether a process runs a helper copy: its program is not the binary that holds this code. */
bool runsHelperCopy (const juce::String& programPath, const juce::String& thisBinaryPath);

/** The platform's part: in a helper copy, the program name becomes the storage name of the
    program that started the helper (the host); elsewhere nothing happens. Called first thing
    in the helper, before the browser engine starts. */
void nameBrowserStorage();
} // namespace ob
