// The entry through which JUCE's helper process starts a plug-in's browser view on Linux: the
// helper loads the bundle and calls the function of this name. JUCE's own entry is compiled
// under another name (see CMakeLists.txt) and called from here, once the storage has its name.

#include "BrowserStorage.h"

#if JUCE_LINUX
extern "C" int juceGtkWebkitMain (int argc, const char* const* argv);

extern "C" __attribute__ ((visibility ("default"))) int juce_gtkWebkitMain (int argc, const char* const* argv)
{
    ob::nameBrowserStorage();
    return juceGtkWebkitMain (argc, argv);
}
#endif
