#include "TestResources.h"

#include <regex>
#include <string>
#include <vector>

namespace ob::test
{
namespace
{
struct Entry
{
    const char* name;
    const char* originalFilename;
    std::string bytes;
};

/** The lookups of a generated index, over entries. */
template <const std::vector<Entry>& (*entries)()>
struct Lookups
{
    static const Entry* find (const char* name)
    {
        for (const auto& e : entries())
            if (std::string (e.name) == name)
                return &e;

        return nullptr;
    }

    static const char* getNamedResource (const char* name, int& size)
    {
        if (const auto* e = find (name))
        {
            size = (int) e->bytes.size();
            return e->bytes.data();
        }

        size = 0;
        return nullptr;
    }

    static const char* getNamedResourceOriginalFilename (const char* name)
    {
        const auto* e = find (name);
        return e != nullptr ? e->originalFilename : nullptr;
    }

    static ResourceTable table()
    {
        static const auto names = []
        {
            std::vector<const char*> list;

            for (const auto& e : entries())
                list.push_back (e.name);

            return list;
        }();

        return { names.data(), (int) names.size(), &getNamedResource, &getNamedResourceOriginalFilename };
    }
};

const std::vector<Entry>& smallEntries()
{
    static const std::vector<Entry> entries {
        { "index_html", "index.html", "<!doctype html><title>t</title>" },
        { "obhost_js", "ob-host.js", "var OBHost = {};" },
        { "face_css", "face.css", "body{}" },
        { "Italiana_n400_woff2", "Italiana-n400.woff2", std::string (10100, '\x7f') },
        { "logo_svg", "logo.svg", "<svg/>" },
        { "data_json", "data.json", "{}" },
        { "picture_PNG", "Picture.PNG", "png" },
        { "photo_jpg", "photo.jpg", "jpg" },
        { "notes_txt", "notes.txt", "text" },
        { "empty_js", "empty.js", "" },
        { "second_index_html", "index.html", "second" },
    };
    return entries;
}

const std::vector<Entry>& pageEntries()
{
    static const std::vector<Entry> entries = []
    {
        const juce::File folder (juce::String::fromUTF8 (OB_TEST_PAGE_FOLDER));
        std::vector<Entry> list;

        for (const auto* file : { "index.html", "page.js" })
            list.push_back ({ file, file, folder.getChildFile (file).loadFileAsString().toStdString() });

        return list;
    }();
    return entries;
}
} // namespace

ResourceTable smallResourceTable()
{
    return Lookups<&smallEntries>::table();
}

ResourceTable testPageTable()
{
    return Lookups<&pageEntries>::table();
}

bool isEmbedded (const ResourceTable& table, const juce::String& fileName)
{
    for (int i = 0; i < table.count; ++i)
        if (const auto* original = table.getNamedResourceOriginalFilename (table.names[i]); original != nullptr && fileName == original)
            return true;

    return false;
}

juce::String embeddedText (const ResourceTable& table, const juce::String& fileName)
{
    for (int i = 0; i < table.count; ++i)
    {
        const auto* original = table.getNamedResourceOriginalFilename (table.names[i]);

        if (original == nullptr || fileName != original)
            continue;

        int size = 0;
        const auto* data = table.getNamedResource (table.names[i], size);
        return data != nullptr ? juce::String::fromUTF8 (data, size) : juce::String();
    }

    return {};
}

juce::StringArray filesNamedByPage (const ResourceTable& table)
{
    juce::StringArray named;

    const auto collect = [&named] (const juce::String& text, const std::regex& pattern)
    {
        const auto source = text.toStdString();

        for (std::sregex_iterator it (source.begin(), source.end(), pattern), end; it != end; ++it)
            if (const juce::String file ((*it)[1].str()); ! file.startsWith ("data:") && ! file.startsWith ("#"))
                named.addIfNotAlreadyThere (file);
    };

    collect (embeddedText (table, "index.html"), std::regex (R"re(<(?:script|link)\b[^>]*?\b(?:src|href)="([^"]+)")re"));

    const std::regex urls (R"re(url\(\s*["']?([^"')]+)["']?\s*\))re");

    for (const auto& file : juce::StringArray (named))
        if (file.endsWith (".css"))
            collect (embeddedText (table, file), urls);

    return named;
}

bool isWrittenPageFile (const juce::String& fileName)
{
    const juce::File repository (juce::String::fromUTF8 (OB_SOURCE_DIR));
    return repository.getChildFile ("Source/web").getChildFile (fileName).existsAsFile()
           || repository.getChildFile ("Shared/web").getChildFile (fileName).existsAsFile();
}
} // namespace ob::test
