#include "BrowserStorage.h"

#include "ProfileFolder.h"

#if JUCE_LINUX
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace ob
{
namespace
{
#if JUCE_LINUX
/** The program of the process that started this one (the host, for a helper); empty when the
    system does not tell. */
juce::String parentProgramPath()
{
    const auto link = "/proc/" + juce::String ((int) getppid()) + "/exe";
    char path[4096];
    const auto length = readlink (link.toRawUTF8(), path, sizeof (path));

    if (length <= 0 || (size_t) length >= sizeof (path))
        return {};

    return juce::String::fromUTF8 (path, (int) length);
}
#endif
} // namespace

juce::String browserStorageName (const juce::String& hostExecutablePath, int dpiAwareness)
{
    return "Ombrel-WebView-" + profileFolderName (hostExecutablePath, dpiAwareness);
}

bool runsHelperCopy (const juce::String& programPath, const juce::String& thisBinaryPath)
{
    return programPath.isNotEmpty() && thisBinaryPath.isNotEmpty() && programPath != thisBinaryPath;
}

void nameBrowserStorage()
{
#if JUCE_LINUX
    const auto thisBinary = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    if (! runsHelperCopy (runningExecutablePath(), thisBinary))
        return;

    // GLib keeps the first name it is given; GTK, started later by the helper, sets none.
    if (auto* glib = dlopen ("libglib-2.0.so.0", RTLD_LAZY))
        if (auto* setProgramName = reinterpret_cast<void (*) (const char*)> (dlsym (glib, "g_set_prgname")))
            setProgramName (browserStorageName (parentProgramPath(), threadDpiAwareness()).toRawUTF8());
#endif
}
} // namespace ob
