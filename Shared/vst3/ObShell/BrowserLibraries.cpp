#include "BrowserLibraries.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#endif

namespace ob
{
void keepBrowserLibrariesLoaded()
{
#if JUCE_LINUX || JUCE_BSD
    // The names JUCE's browser view opens (the newer engine first, as it does).
    static const bool pinned = []
    {
        for (const auto* name : { "libwebkit2gtk-4.1.so", "libjavascriptcoregtk-4.1.so", "libsoup-3.0.so", "libwebkit2gtk-4.0.so", "libjavascriptcoregtk-4.0.so", "libsoup-2.4.so", "libgtk-3.so", "libglib-2.0.so" })
            dlopen (name, RTLD_LAZY | RTLD_NODELETE);

        return true;
    }();

    juce::ignoreUnused (pinned);
#endif
}
} // namespace ob
