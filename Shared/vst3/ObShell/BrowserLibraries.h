#pragma once

namespace ob
{
/** Keeps the browser engine's libraries loaded until the process ends.

    On Linux JUCE opens WebKitGTK and GTK in the host process itself and closes them again when
    it shuts down, while threads those libraries started are still running: the process then
    crashes on its way out (or, for a plug-in, when the host unloads it). Opened once more here
    with RTLD_NODELETE, they stay mapped. Elsewhere this does nothing. Message thread. */
void keepBrowserLibrariesLoaded();
} // namespace ob
