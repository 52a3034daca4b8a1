#include "ProfileFolder.h"

#if JUCE_WINDOWS
// Without this, the system header's min and max macros would replace std::min and std::max.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace ob
{
namespace
{
constexpr int maxTagLength = 40;

bool isTagCharacter (juce::juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
} // namespace

juce::String executableTag (const juce::String& executablePath, juce::juce_wchar separator)
{
    const auto nameStart = executablePath.lastIndexOfChar (separator) + 1;
    auto name = executablePath.substring (nameStart);

    // The last dot of the whole path: one inside a folder name lies before the file name and
    // leaves it whole, as does a leading dot (".exe" stays ".exe").
    if (const auto lastDot = executablePath.lastIndexOfChar ('.'); lastDot > nameStart)
        name = executablePath.substring (nameStart, lastDot);

    juce::String tag;

    for (auto p = name.getCharPointer(); ! p.isEmpty() && tag.length() < maxTagLength;)
        if (const auto c = p.getAndAdvance(); isTagCharacter (c))
            tag << juce::String::charToString (c);

    return tag;
}

juce::String profileFolderName (const juce::String& executablePath, int dpiAwareness)
{
    return executableTag (executablePath) + "-dpi" + juce::String (dpiAwareness);
}

juce::File profileFolderUnder (const juce::File& base, const juce::String& folderName)
{
    if (base == juce::File())
        return {};

    return base.getChildFile ("Ombrel").getChildFile ("WebView").getChildFile (folderName);
}

int threadDpiAwareness()
{
#if JUCE_WINDOWS
    return (int) GetAwarenessFromDpiAwarenessContext (GetThreadDpiAwarenessContext());
#else
    // JUCE scales per display here; there is no per-thread mode to ask.
    return 2;
#endif
}

juce::String runningExecutablePath()
{
    // The host program when loaded as a plug-in, the program itself when standalone.
    return juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName();
}

juce::File applicationDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File makeProfileFolder()
{
    const auto folder = profileFolderUnder (applicationDataFolder(),
                                            profileFolderName (runningExecutablePath(), threadDpiAwareness()));

    if (folder != juce::File())
        folder.createDirectory();

    return folder;
}
} // namespace ob
