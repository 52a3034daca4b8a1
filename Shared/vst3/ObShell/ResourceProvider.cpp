/*
 * Answers the browser view's requests from files compiled into the program. provideResource
 * reduces the request path to a bare file name, looks for the table entry whose original name
 * equals it, and returns a copy of its bytes labelled with a type chosen by ending. Folders in the
 * path play no part, so of two entries with the same original name the first in the table is
 * served.
 */
#include "ResourceProvider.h"

#include <cstring>
#include <utility>

namespace ob
{
// "/fonts/a.woff2?v=3" gives "a.woff2". A path without "/" is kept whole, because the search then
// yields -1 and the cut starts at 0.
juce::String requestedFileName (const juce::String& path)
{
    // The query is cut after taking the last component, so a "/" inside a query counts too.
    auto name = path.substring (path.lastIndexOfChar ('/') + 1);

    if (const auto query = name.indexOfChar ('?'); query >= 0)
        name = name.substring (0, query);

    return name.isEmpty() ? juce::String ("index.html") : name;
}

juce::String mimeTypeFor (const juce::String& fileName)
{
    static constexpr std::pair<const char*, const char*> types[] {
        { ".html", "text/html" },
        { ".css", "text/css" },
        { ".js", "text/javascript" },
        { ".woff2", "font/woff2" },
        { ".png", "image/png" },
        { ".svg", "image/svg+xml" },
        { ".jpg", "image/jpeg" },
        { ".json", "application/json" },
    };

    for (const auto& [ending, type] : types)
        if (fileName.endsWithIgnoreCase (ending))
            return type;

    return "application/octet-stream";
}

std::optional<juce::WebBrowserComponent::Resource> provideResource (const ResourceTable& table, const juce::String& path)
{
    if (table.names == nullptr || table.getNamedResource == nullptr || table.getNamedResourceOriginalFilename == nullptr)
        return {};

    const auto name = requestedFileName (path);

    for (int i = 0; i < table.count; ++i)
    {
        const auto* original = table.getNamedResourceOriginalFilename (table.names[i]);

        // The name must match in letter case too, although the type lookup ignores case.
        if (original == nullptr || name != juce::String::fromUTF8 (original))
            continue;

        int size = 0;
        const auto* data = table.getNamedResource (table.names[i], size);

        juce::WebBrowserComponent::Resource resource;

        // An entry without bytes is still served, as an empty resource, and so differs from an
        // unknown name.
        if (data != nullptr && size > 0)
        {
            resource.data.resize ((size_t) size);
            std::memcpy (resource.data.data(), data, (size_t) size);
        }

        resource.mimeType = mimeTypeFor (name);
        return resource;
    }

    return {};
}

bool isEmbeddedPageAddress (const juce::String& url)
{
    const auto& root = juce::WebBrowserComponent::getResourceProviderRoot();
    // Every address starts with the empty string, so an empty root has to be ruled out first.
    return root.isNotEmpty() && url.startsWith (root);
}
} // namespace ob
