#pragma once

#include <juce_core/juce_core.h>

namespace ob
{
/** The browser view's profile folder: one per running executable and DPI mode, under the user's
    application-data folder, so that every host keeps its own page storage. */

/** The executable's file name as it goes into the folder name: the text after the path's last
    separator, cut before the path's last dot when that dot lies after the name's first
    character, then reduced to ASCII letters and digits and to at most 40 of them. */
juce::String executableTag (const juce::String& executablePath,
                            juce::juce_wchar separator = juce::File::getSeparatorChar());

/** The folder's own name: the executable tag, "-dpi" and the DPI awareness as a number. */
juce::String profileFolderName (const juce::String& executablePath, int dpiAwareness);

/** base / "Ombrel" / "WebView" / folderName; no folder at all when base is empty, so that
    nothing lands relative to the host's working folder. */
juce::File profileFolderUnder (const juce::File& base, const juce::String& folderName);

/** The platform's part: the calling thread's DPI awareness (-1 invalid, 0 unaware, 1 system
    aware, 2 per-monitor aware), the running executable's path and the user's application-data
    folder. Message thread. */
int threadDpiAwareness();
juce::String runningExecutablePath();
juce::File applicationDataFolder();

/** The profile folder of this process, created with its parents (the outcome is ignored); an
    empty File when the application-data folder cannot be had. */
juce::File makeProfileFolder();
} // namespace ob
