/*
 * Checks how the browser helper's leftovers are recognised, found and removed. The tests follow
 * the path of the data: a file name is judged, a new child process is matched to this plug-in, the
 * folders belonging to its copy are worked out from the environment, and finally files are
 * deleted. The first three steps work on made-up names, processes and variables; only the removal
 * test touches the disk, inside a scratch folder of its own.
 */
#include <ObShell/BrowserLeftovers.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace ob::test
{
namespace
{
const juce::File temp ("/tmp/t");
const juce::String binary ("/home/u/.vst3/Marlow Ruva Vesk.vst3/Contents/x86_64-linux/Marlow Ruva Vesk.so");

// The order of the arguments matters: the copy comes first, then the binary it was made from, then
// the helper's entry name. The strangers below each break one of these or leave it out.
ChildProcess helper (int pid, const juce::String& copy)
{
    return { pid, { copy, binary, "juce_gtkWebkitMain", "--juce-gtkwebkitfork-child", "12", "15" } };
}

// A name that is not in the map gives an empty string, so the code under test sees an unset
// variable and one set to nothing alike.
std::function<juce::String (const char*)> environment (std::map<std::string, juce::String> values)
{
    return [values] (const char* name)
    {
        const auto found = values.find (name);
        return found != values.end() ? found->second : juce::String();
    };
}

juce::StringArray paths (const std::vector<juce::File>& files)
{
    juce::StringArray list;

    for (const auto& f : files)
        list.add (f.getFullPathName());

    return list;
}
} // namespace

TEST (BrowserLeftovers, OnlyTheNamesJuceGivesItsHelperCopiesCount)
{
    // Between the fixed parts the cases allow one to eight lower-case hexadecimal digits: 48d918c2
    // has eight and passes, 123456789 has nine and fails. The whole name must match, so anything
    // before or after it also fails.
    const struct
    {
        const char* name;
        bool isCopy;
    } cases[] {
        { "temp_48d918c2_juce_linux_subprocess", true },
        { "temp_f7868bd_juce_linux_subprocess", true },
        { "temp_0_juce_linux_subprocess", true },
        { "temp__juce_linux_subprocess", false },
        { "temp_123456789_juce_linux_subprocess", false },
        { "temp_48D918C2_juce_linux_subprocess", false },
        { "temp_48d918g2_juce_linux_subprocess", false },
        { "temp_48d918c2_juce_linux_subprocess.old", false },
        { "xtemp_48d918c2_juce_linux_subprocess", false },
        { "temp_48d9/../18c2_juce_linux_subprocess", false },
        { "Marlow Ruva Vesk", false },
        { "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isHelperCopyName (c.name), c.isCopy) << c.name;
}

TEST (BrowserLeftovers, TheViewsHelperIsTheOneNewChildRunningACopyOfThisBinary)
{
    const auto copy = temp.getChildFile ("temp_1a2b3c4d_juce_linux_subprocess");
    const auto other = temp.getChildFile ("temp_99_juce_linux_subprocess");
    const std::vector<ChildProcess> before { helper (10, other.getFullPathName()), { 11, { "/usr/bin/sh", "-c", "x" } } };

    // The list already holds a helper copy, process 10, but nothing was added since, so there is
    // nothing to claim.
    EXPECT_EQ (newHelperCopy (before, before, temp, binary), std::nullopt);

    auto after = before;
    after.push_back (helper (12, copy.getFullPathName()));
    EXPECT_EQ (newHelperCopy (before, after, temp, binary), copy);

    // Another program's child, a copy outside the temporary folder, another binary, a name
    // that is no helper copy's, too few arguments: none of them is this view's helper.
    const std::vector<ChildProcess> strangers {
        { 13, { "/usr/bin/sleep", "10" } },
        helper (14, "/var/tmp/temp_1a2b3c4d_juce_linux_subprocess"),
        { 15, { copy.getFullPathName(), "/other/plugin.so", "juce_gtkWebkitMain" } },
        { 16, { copy.getFullPathName(), binary, "main" } },
        helper (17, temp.getChildFile ("temp_1a2b3c4d_juce_linux_subprocess_x").getFullPathName()),
        helper (18, "temp_1a2b3c4d_juce_linux_subprocess"),
        { 19, { copy.getFullPathName(), binary } },
    };

    // Each stranger is added alone to the same starting list, so a wrong match can be traced to
    // the one process whose number is printed.
    for (const auto& stranger : strangers)
    {
        auto withStranger = before;
        withStranger.push_back (stranger);
        EXPECT_EQ (newHelperCopy (before, withStranger, temp, binary), std::nullopt) << stranger.pid;
    }

    // Two new helpers at once: neither is claimed.
    after.push_back (helper (20, temp.getChildFile ("temp_5_juce_linux_subprocess").getFullPathName()));
    // Processes 12 and 20 would each match alone. With both new there is no telling which belongs
    // to this view.
    EXPECT_EQ (newHelperCopy (before, after, temp, binary), std::nullopt);
}

TEST (BrowserLeftovers, TheEngineFoldersAreFoundAsTheEngineFindsThem)
{
    const auto copy = temp.getChildFile ("temp_ab_juce_linux_subprocess");
    const auto name = juce::String ("/temp_ab_juce_linux_subprocess");

    // An absolute XDG folder wins over HOME, and an empty one falls back to HOME. A relative one
    // is dropped without falling back, so that case keeps the data folder alone. A relative HOME
    // gives no folder.
    const struct
    {
        std::map<std::string, juce::String> values;
        juce::StringArray expected; // after the copy itself
    } cases[] {
        { { { "HOME", "/home/u" } }, { "/home/u/.local/share" + name, "/home/u/.cache" + name } },
        { { { "HOME", "/home/u" }, { "XDG_DATA_HOME", "/d" }, { "XDG_CACHE_HOME", "/c" } }, { "/d" + name, "/c" + name } },
        { { { "HOME", "/home/u" }, { "XDG_DATA_HOME", "" } }, { "/home/u/.local/share" + name, "/home/u/.cache" + name } },
        { { { "HOME", "/home/u" }, { "XDG_CACHE_HOME", "relative" } }, { "/home/u/.local/share" + name } },
        { { { "XDG_CACHE_HOME", "/c" } }, { "/c" + name } },
        { { { "HOME", "home" } }, {} },
        { {}, {} },
    };

    for (const auto& c : cases)
    {
        // The case is const, so its list is copied before the helper copy goes in front. The
        // comparison covers the order too: the copy, then the data folder, then the cache folder.
        auto expected = c.expected;
        expected.insert (0, copy.getFullPathName());
        EXPECT_EQ (paths (leftoversOf (copy, environment (c.values))), expected) << expected.joinIntoString (" ");
    }

    // A file that is no helper copy has no leftovers at all.
    EXPECT_TRUE (leftoversOf (temp.getChildFile ("Marlow Ruva Vesk"), environment ({ { "HOME", "/home/u" } })).empty());
}

TEST (BrowserLeftovers, RemovalTakesFoldersWholeAndLinksButNotWhatTheyPointTo)
{
    const juce::TemporaryFile scratch;
    const auto root = scratch.getFile();
    ASSERT_TRUE (root.createDirectory());

    const auto copy = root.getChildFile ("temp_1_juce_linux_subprocess");
    const auto data = root.getChildFile ("share/temp_1_juce_linux_subprocess");
    const auto link = root.getChildFile ("cache/temp_1_juce_linux_subprocess");
    const auto kept = root.getChildFile ("kept");

    ASSERT_TRUE (copy.replaceWithText ("helper"));
    // create() makes the missing parent folders as well. The hidden file inside a subfolder shows
    // that the folder goes even when it is not empty.
    ASSERT_TRUE (data.getChildFile ("localstorage/.hidden").create());
    ASSERT_TRUE (kept.getChildFile ("precious").create());
    ASSERT_TRUE (link.getParentDirectory().createDirectory());
    // The link is made at the cache path and points to the kept folder. Its parent has to exist
    // first, which is why the line above creates it.
    ASSERT_TRUE (kept.createSymbolicLink (link, false));

    // The last path was not created, so this also covers a leftover that is already gone.
    removeLeftovers ({ copy, data, link, root.getChildFile ("missing") });

    EXPECT_FALSE (copy.exists());
    EXPECT_FALSE (data.exists());
    EXPECT_FALSE (link.isSymbolicLink());
    EXPECT_TRUE (kept.getChildFile ("precious").existsAsFile());
    // The named folder goes, but the parent it shares with other programs' data stays.
    EXPECT_TRUE (root.getChildFile ("share").isDirectory());

    // The temporary file object deletes its path without going into folders, so the folder and its
    // contents are removed here.
    root.deleteRecursively();
}
} // namespace ob::test
