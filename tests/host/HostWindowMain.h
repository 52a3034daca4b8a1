#pragma once

#include <gtest/gtest.h>

// After GoogleTest, whose headers X11's macros (Bool, None) would break.
#include "HostWindowSupport.h"

#include <functional>

namespace ob::test
{
/** The main function of a host test that opens windows: the tests run on a virtual desktop of
    the given size, on this thread, which becomes JUCE's message thread. `started` sees the
    desktop before the first test. Listing the tests needs no display. */
inline int runOnTestDesktop (int argc, char** argv, const char* screenSize, const std::function<void (const TestDesktop&)>& started = {})
{
    ::testing::InitGoogleTest (&argc, argv);

    if (onlyListsTests (argc, argv))
        return RUN_ALL_TESTS();

    return runOnDesktop (screenSize, [&] (const TestDesktop& desktop)
                         {
                             if (started)
                                 started (desktop);

                             return RUN_ALL_TESTS(); });
}
} // namespace ob::test
