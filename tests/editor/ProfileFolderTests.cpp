/*
 * Checks how the browser profile folder gets its name from an executable's path and a scale
 * number, where it is placed, and that it is really created. The name and location tests only
 * compare text and paths. The last test writes to disk, so it first points the process environment
 * at a temporary home folder and puts it back afterwards.
 */
#include <ObShell/ProfileFolder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ob::test
{
namespace
{
/** Environment variables set (or, given an empty value, removed) for a scope. */
class ScopedEnvironment
{
public:
    // Changes the environment of the whole process, so no other thread should be using it
    // meanwhile. Each name may appear once in the list, because restoring runs in the same order
    // as saving.
    explicit ScopedEnvironment (std::vector<std::pair<std::string, std::string>> values)
    {
        for (const auto& [name, value] : values)
        {
            // The old value is copied before the change, since setenv may invalidate the pointer
            // from getenv. An empty optional records that the variable did not exist, which
            // differs from existing with no text.
            const auto* old = std::getenv (name.c_str());
            saved.push_back ({ name, old != nullptr ? std::optional<std::string> (old) : std::nullopt });

            if (value.empty())
                unsetenv (name.c_str());
            else
                setenv (name.c_str(), value.c_str(), 1);
        }
    }

    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved)
        {
            if (value.has_value())
                setenv (name.c_str(), value->c_str(), 1);
            else
                unsetenv (name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};
} // namespace

TEST (ProfileFolder, NamesTheFolderAfterTheExecutable)
{
    const juce::String fiftyLetters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX");

    // The last extension goes first, then whatever is not a plain letter or digit: "host.beta.exe"
    // becomes "host.beta", then "hostbeta". A leading dot starts no extension, so ".exe" keeps
    // "exe". At most 40 characters remain before the suffix is added, and a name with nothing
    // usable leaves the suffix alone.
    const struct
    {
        juce::String path;
        juce::String folder;
    } cases[] {
        { "host.exe", "host-dpi2" },
        { "/opt/daw/host.exe", "host-dpi2" },
        { "host.beta.exe", "hostbeta-dpi2" },
        { ".exe", "exe-dpi2" },
        { "My Host (x64).exe", "MyHostx64-dpi2" },
        { juce::String::fromUTF8 ("\xc3\xbc.exe"), "-dpi2" },
        { fiftyLetters + ".exe", fiftyLetters.substring (0, 40) + "-dpi2" },
        // A dot in a folder name lies before the file name: the name stays whole.
        { "/opt/daw.d/host", "host-dpi2" },
        { "/usr/bin/Marlow Ruva Vesk", "MarlowRuvaVesk-dpi2" },
        { "", "-dpi2" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (profileFolderName (c.path, 2), c.folder) << c.path;

    // The number is appended with its sign and is not clamped.
    EXPECT_EQ (profileFolderName ("host.exe", -1), "host-dpi-1");
    EXPECT_EQ (profileFolderName ("host.exe", 0), "host-dpi0");
}

TEST (ProfileFolder, TakesTheFileNameAfterThePlatformsSeparator)
{
    // The separator is an argument, so Windows paths can be checked on other platforms too.
    EXPECT_EQ (executableTag ("C:\\Program Files\\Host 7\\host.exe", '\\'), "host");
    EXPECT_EQ (executableTag ("C:\\Tools.x\\host", '\\'), "host");
    EXPECT_EQ (executableTag ("/usr/bin/host.bin", '/'), "host");
}

TEST (ProfileFolder, LivesUnderTheApplicationDataFolderOrNowhere)
{
    const juce::File base ("/home/user/.config");
    EXPECT_EQ (profileFolderUnder (base, "host-dpi2").getFullPathName(), "/home/user/.config/Ombrel/WebView/host-dpi2");

    // No application-data folder: no folder relative to the working folder.
    EXPECT_EQ (profileFolderUnder (juce::File(), "host-dpi2"), juce::File());
}

TEST (ProfileFolder, IsCreatedForTheRunningExecutable)
{
    // Under a home folder of the test's own.
    const juce::TemporaryFile home;
    // TemporaryFile only picks a name; the folder has to be made here.
    ASSERT_TRUE (home.getFile().createDirectory());
    const ScopedEnvironment environment ({ { "HOME", home.getFile().getFullPathName().toStdString() }, { "XDG_CONFIG_HOME", "" } });

    const auto folder = makeProfileFolder();
    ASSERT_NE (folder, juce::File());
    EXPECT_TRUE (folder.isDirectory()) << folder.getFullPathName();
    // The first part comes from the running test executable, so renaming that program changes the
    // expected text.
    EXPECT_EQ (folder.getFileName(), "editortests-dpi2");
    EXPECT_EQ (folder.getParentDirectory().getParentDirectory(), home.getFile().getChildFile (".config").getChildFile ("Ombrel"));
    // TemporaryFile's own cleanup cannot remove a folder that still has contents.
    home.getFile().deleteRecursively();
}
} // namespace ob::test
