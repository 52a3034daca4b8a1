// The entry through which JUCE's helper process starts a plug-in's browser view on Linux: the
// helper loads the bundle and calls the function of this name. JUCE's own entry is compiled
// under another name (see CMakeLists.txt) and called from here, once the storage has its name
// and the helper is set to end with the program that started it.

#include "BrowserStorage.h"
#include "ParentWatch.h"

#if JUCE_LINUX
extern "C" int juceGtkWebkitMain (int argc, const char* const* argv);

extern "C" __attribute__ ((visibility ("default"))) int juce_gtkWebkitMain (int argc, const char* const* argv)
{
    ob::nameBrowserStorage();
    ob::endWithParent();
    return juceGtkWebkitMain (argc, argv);
}
#endif
