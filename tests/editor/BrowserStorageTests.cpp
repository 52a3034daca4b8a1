#include <ObShell/BrowserStorage.h>

#include <gtest/gtest.h>

namespace ob::test
{
TEST (BrowserStorage, IsNamedAfterTheHostProgram)
{
    const struct
    {
        juce::String host;
        juce::String name;
    } cases[] {
        { "/usr/bin/daw", "Ombrel-WebView-daw-dpi2" },
        { "/opt/My Host (x64)/My Host (x64).bin", "Ombrel-WebView-MyHostx64-dpi2" },
        // A host the system would not name: one shared name, never a new one per opening.
        { "", "Ombrel-WebView--dpi2" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (browserStorageName (c.host, 2), c.name) << c.host;
}

TEST (BrowserStorage, IsNamedOnlyInAHelperCopy)
{
    const struct
    {
        juce::String program;
        juce::String binary;
        bool helperCopy;
    } cases[] {
        // The plug-in's helper: JUCE's copy of the helper runs, the bundle is a library in it.
        { "/tmp/temp_1a2b_juce_linux_subprocess", "/home/u/.vst3/P.vst3/Contents/x86_64-linux/P.so", true },
        // The standalone program runs its helper from itself.
        { "/usr/bin/program", "/usr/bin/program", false },
        { "", "/usr/bin/program", false },
        { "/usr/bin/program", "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (runsHelperCopy (c.program, c.binary), c.helperCopy) << c.program << " / " << c.binary;
}
} // namespace ob::test
