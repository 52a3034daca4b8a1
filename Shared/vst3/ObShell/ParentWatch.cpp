#include "ParentWatch.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX
#include <chrono>
#include <thread>

#include <unistd.h>
#endif

namespace ob
{
void endWithParent()
{
#if JUCE_LINUX
    // An orphan is handed to another parent, so a changed parent means the first one has gone.
    // Checked twice a second: cheap, and independent of which of the program's threads started
    // the helper, which a parent-death signal would hang on.
    const auto parent = getppid();

    std::thread ([parent]
                 {
                     while (getppid() == parent)
                         std::this_thread::sleep_for (std::chrono::milliseconds (500));

                     // Nothing of the helper is worth finishing: its program has gone.
                     _exit (0); })
        .detach();
#endif
}
} // namespace ob
