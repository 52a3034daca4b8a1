/*
 * Checks which browser libraries are chosen for keeping when a process has loaded one set, both,
 * part of one or none. Each row gives the loaded names and the names expected back, and the
 * question whether a library is loaded is answered from the row.
 */
#include <ObShell/BrowserLibraries.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace ob::test
{
TEST (BrowserLibraries, KeepsTheSetTheBrowserViewLoadedAndNeverTheOther)
{
    const std::vector<std::string> newer { "libwebkit2gtk-4.1.so", "libjavascriptcoregtk-4.1.so", "libsoup-3.0.so" };
    const std::vector<std::string> older { "libwebkit2gtk-4.0.so", "libjavascriptcoregtk-4.0.so", "libsoup-2.4.so" };
    const std::vector<std::string> toolkit { "libgtk-3.so", "libglib-2.0.so" };
    const auto join = [] (std::initializer_list<std::vector<std::string>> parts)
    {
        std::vector<std::string> all;

        for (const auto& part : parts)
            all.insert (all.end(), part.begin(), part.end());

        return all;
    };

    const struct
    {
        const char* name;
        std::vector<std::string> loaded;
        std::vector<std::string> kept;
    } cases[] {
        { "newer set", join ({ newer, toolkit }), join ({ newer, toolkit }) },
        // The host loaded the older set itself: it is not ours to keep.
        { "both sets", join ({ older, newer, toolkit }), join ({ newer, toolkit }) },
        { "older set only", join ({ older, toolkit }), join ({ older, toolkit }) },
        // JUCE closes a set it could not open whole and takes the next.
        { "newer set in part", join ({ { "libwebkit2gtk-4.1.so" }, older, toolkit }), join ({ older, toolkit }) },
        { "no engine", toolkit, toolkit },
        { "nothing", {}, {} },
    };

    for (const auto& c : cases)
    {
        // A set forgets the order of the row, so naming the older libraries before the newer ones
        // cannot sway the choice.
        const std::set<std::string> loaded (c.loaded.begin(), c.loaded.end());
        const auto kept = librariesToKeep (browserLibraryNames(), [&] (const char* name)
                                           { return loaded.contains (name); });
        // Compared as vectors, so order counts: the engine's three names as listed above, then the
        // toolkit's. In the partial row, one newer name of three is not enough, and the whole
        // older set is expected.
        EXPECT_EQ (std::vector<std::string> (kept.begin(), kept.end()), c.kept) << c.name;
    }
}
} // namespace ob::test
