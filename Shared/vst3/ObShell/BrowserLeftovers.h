#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

namespace ob
{
/** What the browser view leaves on disk, and its removal.

    On Linux a plug-in's browser view runs its helper process from a copy of the helper that
    JUCE writes into the temporary folder under a random name ("temp_" hex
    "_juce_linux_subprocess"), and the browser engine names its data folder and its cache folder
    after that program. No later view can find those folders again (its copy has another name),
    so each opening of the window would leave three things behind for good. Once the view and
    its helper are gone, the editor removes exactly these: the copy that its own helper ran,
    and the two folders of the same name. Anything named otherwise stays; the standalone
    program runs its helper from itself, under a name of its own, and keeps its folders. */

/** Whether a file name is one JUCE gives a helper copy: "temp_", one to eight lower-case
    hexadecimal digits, "_juce_linux_subprocess". */
bool isHelperCopyName (const juce::String& name);

/** One process started by this process's calling thread: its id and its arguments. */
struct ChildProcess
{
    int pid = 0;
    juce::StringArray arguments;
};

/** The helper copy a child runs, when it runs one of this binary's: arguments of the form
    copy, binary, "juce_gtkWebkitMain", ...; the copy must sit right in tempFolder and be named
    as a helper copy, and binary must be this binary's own path. */
std::optional<juce::File> helperCopyOf (const ChildProcess& child, const juce::File& tempFolder, const juce::String& binary);

/** The one helper copy run by a child in after that is not in before; none when there is no
    such child or more than one. */
std::optional<juce::File> newHelperCopy (const std::vector<ChildProcess>& before,
                                         const std::vector<ChildProcess>& after,
                                         const juce::File& tempFolder,
                                         const juce::String& binary);

/** The browser engine's data and cache folders for a program name, found as the engine finds
    them: XDG_DATA_HOME (else HOME/.local/share) and XDG_CACHE_HOME (else HOME/.cache), each
    only when absolute. environment answers a variable's value (empty when unset). */
std::vector<juce::File> engineFoldersOf (const juce::String& programName,
                                         const std::function<juce::String (const char*)>& environment);

/** Everything that belongs to one helper copy: the copy and the engine's folders named after
    it; nothing when the name is no helper copy's. */
std::vector<juce::File> leftoversOf (const juce::File& helperCopy,
                                     const std::function<juce::String (const char*)>& environment);

/** The platform's part: the children the calling thread started, with their arguments (none
    where the system cannot tell); this binary's path; the process's environment; the removal
    of the files, without following links. Message thread. */
std::vector<ChildProcess> childrenOfThisThread();
juce::String thisBinary();
juce::String environmentValue (const char* name);
void removeLeftovers (const std::vector<juce::File>& leftovers);
} // namespace ob
