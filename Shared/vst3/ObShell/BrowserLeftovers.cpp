/*
 * Tracks down the temporary executable that a JUCE web view helper runs from on Linux, with the
 * data and cache folders named after it, so that they can be deleted. newHelperCopy compares two
 * lists of child processes, as childrenOfThisThread makes them, and picks the one new child whose
 * arguments fit. leftoversOf turns that file into a list of paths, and removeLeftovers deletes
 * them. The lists must be taken on the same thread, before and after the helper starts. Nothing is
 * kept between calls.
 */
#include "BrowserLeftovers.h"

#include <algorithm>
#include <cstdlib>

namespace ob
{
namespace
{
const juce::String copyPrefix { "temp_" };
const juce::String copySuffix { "_juce_linux_subprocess" };

/** The folder a variable names, else home's child; none unless absolute. */
std::optional<juce::File> userFolder (const juce::String& variable, const juce::String& home, const char* underHome)
{
    const auto path = variable.isNotEmpty() ? variable
                                            : (home.isNotEmpty() ? home + "/" + underHome : juce::String());

    // An empty path fails here too. A relative variable gives no folder at all rather than falling
    // back to the one under home.
    if (! juce::File::isAbsolutePath (path))
        return {};

    return juce::File (path);
}
} // namespace

bool isHelperCopyName (const juce::String& name)
{
    if (! name.startsWith (copyPrefix) || ! name.endsWith (copySuffix))
        return false;

    // "temp_1a2b_juce_linux_subprocess" leaves "1a2b". In "temp_juce_linux_subprocess" prefix and
    // suffix share an underscore, so the range runs from 5 to 4 and is empty; the length test
    // refuses it, as containsOnly accepts an empty string.
    const auto digits = name.substring (copyPrefix.length(), name.length() - copySuffix.length());
    return digits.length() >= 1 && digits.length() <= 8 && digits.containsOnly ("0123456789abcdef");
}

std::optional<juce::File> helperCopyOf (const ChildProcess& child, const juce::File& tempFolder, const juce::String& binary)
{
    const auto& args = child.arguments;

    // The helper's command line holds its own path, then the library to load, then the function to
    // run.
    if (args.size() < 3 || args[1] != binary || args[2] != "juce_gtkWebkitMain" || ! juce::File::isAbsolutePath (args[0]))
        return {};

    const juce::File copy (args[0]);

    if (copy.getParentDirectory() != tempFolder || ! isHelperCopyName (copy.getFileName()))
        return {};

    return copy;
}

std::optional<juce::File> newHelperCopy (const std::vector<ChildProcess>& before,
                                         const std::vector<ChildProcess>& after,
                                         const juce::File& tempFolder,
                                         const juce::String& binary)
{
    std::optional<juce::File> found;

    for (const auto& child : after)
    {
        // Matched by pid alone, so a helper that was already running is passed over whatever its
        // arguments are.
        const auto existed = std::any_of (before.begin(), before.end(), [&] (const ChildProcess& c)
                                          { return c.pid == child.pid; });

        if (existed)
            continue;

        if (const auto copy = helperCopyOf (child, tempFolder, binary))
        {
            // Two new helpers at once: which one is this view's cannot be told.
            if (found.has_value())
                return {};

            found = copy;
        }
    }

    return found;
}

std::vector<juce::File> engineFoldersOf (const juce::String& programName,
                                         const std::function<juce::String (const char*)>& environment)
{
    std::vector<juce::File> folders;
    const auto home = environment ("HOME");

    for (const auto& base : { userFolder (environment ("XDG_DATA_HOME"), home, ".local/share"),
                              userFolder (environment ("XDG_CACHE_HOME"), home, ".cache") })
        if (base.has_value())
            folders.push_back (base->getChildFile (programName));

    return folders;
}

std::vector<juce::File> leftoversOf (const juce::File& helperCopy,
                                     const std::function<juce::String (const char*)>& environment)
{
    const auto name = helperCopy.getFileName();

    // The name is about to become a folder name under the user's data and cache folders, so any
    // other name could put an unrelated folder on the list to delete.
    if (! isHelperCopyName (name))
        return {};

    auto leftovers = engineFoldersOf (name, environment);
    leftovers.insert (leftovers.begin(), helperCopy);
    return leftovers;
}

std::vector<ChildProcess> childrenOfThisThread()
{
    std::vector<ChildProcess> children;

#if JUCE_LINUX
    // The kernel lists only children that the calling thread itself started.
    const auto pids = juce::StringArray::fromTokens (juce::File ("/proc/thread-self/children").loadFileAsString(), " \n", {});

    for (const auto& pid : pids)
    {
        if (! pid.containsOnly ("0123456789") || pid.isEmpty())
            continue;

        juce::MemoryBlock cmdline;
        // A child that has already exited yields no bytes; it stays in the list with no arguments,
        // and helperCopyOf refuses it.
        juce::File ("/proc/" + pid + "/cmdline").loadFileAsData (cmdline);

        // The arguments, each ended by a zero byte.
        ChildProcess child { pid.getIntValue(), {} };
        const auto* text = static_cast<const char*> (cmdline.getData());

        // For the bytes a, 0, b, c, 0 this adds "a" from 0 to 1, then "bc" from 2 to 4.
        for (size_t start = 0, i = 0; i < cmdline.getSize(); ++i)
            if (text[i] == 0)
            {
                child.arguments.add (juce::String::fromUTF8 (text + start, (int) (i - start)));
                start = i + 1;
            }

        children.push_back (std::move (child));
    }
#endif

    return children;
}

juce::String thisBinary()
{
    // The path JUCE hands its helper as the library to load.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
}

juce::String environmentValue (const char* name)
{
    const auto* value = std::getenv (name);
    // Unset and empty look the same to the caller, and userFolder takes both as absent.
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}

void removeLeftovers (const std::vector<juce::File>& leftovers)
{
    // Paths that do not exist match neither branch and are skipped.
    for (const auto& file : leftovers)
    {
        // A link is removed itself, never what it points to.
        if (file.isDirectory() && ! file.isSymbolicLink())
            file.deleteRecursively (false);
        else if (file.existsAsFile() || file.isSymbolicLink())
            file.deleteFile();
    }
}
} // namespace ob
