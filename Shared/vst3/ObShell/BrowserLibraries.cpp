/*
 * Pins the browser view's libraries in the process: a loader query finds which are present, the
 * selection takes one complete engine set plus toolkit names, and each pick is reopened with a
 * flag that bars unloading.
 */
#include "BrowserLibraries.h"

#include <juce_core/juce_core.h>

#include <algorithm>

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#endif

namespace ob
{
const BrowserLibraryNames& browserLibraryNames()
{
    static const BrowserLibraryNames names {
        { { "libwebkit2gtk-4.1.so", "libjavascriptcoregtk-4.1.so", "libsoup-3.0.so" },
          { "libwebkit2gtk-4.0.so", "libjavascriptcoregtk-4.0.so", "libsoup-2.4.so" } },
        { "libgtk-3.so", "libglib-2.0.so" }
    };

    return names;
}

std::vector<const char*> librariesToKeep (const BrowserLibraryNames& names, const std::function<bool (const char*)>& isLoaded)
{
    std::vector<const char*> keep;

    // The first complete set wins; a set with one name missing adds nothing, so toolkit names
    // alone may be kept.
    for (const auto& set : names.engineSets)
        if (std::all_of (set.begin(), set.end(), isLoaded))
        {
            keep = set;
            break;
        }

    for (const auto* name : names.toolkit)
        if (isLoaded (name))
            keep.push_back (name);

    return keep;
}

void keepBrowserLibrariesLoaded()
{
#if JUCE_LINUX || JUCE_BSD
    const auto isLoaded = [] (const char* name)
    {
        // RTLD_NOLOAD never loads anything, but a non-null handle adds a reference, which the
        // dlclose below gives back.
        auto* handle = dlopen (name, RTLD_LAZY | RTLD_NOLOAD);

        if (handle != nullptr)
            dlclose (handle);

        return handle != nullptr;
    };

    // Once kept, a library stays; asking again changes nothing.
    for (const auto* name : librariesToKeep (browserLibraryNames(), isLoaded))
        dlopen (name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}
} // namespace ob
