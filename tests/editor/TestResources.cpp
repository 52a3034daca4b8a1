/*
 * Provides resource tables held in memory, in the shape of a generated index, and helpers that
 * read any such table by original file name. Lookups turns a function returning a list of entries
 * into static functions, because the table carries plain function pointers and no context. The
 * entry lists are function-local statics, built on first use and not changed afterwards, so the
 * pointers a table hands out stay valid between tests. The helpers walk the table's resource
 * names, map each to its original name and fetch the bytes; filesNamedByPage builds on that to
 * follow the page's markup and style sheets.
 */
#include "TestResources.h"

#include <string>
#include <vector>

namespace ob::test
{
namespace
{
// The names are bare pointers and must point to storage that outlives the entry, such as string
// literals. The bytes are owned, and their length comes from the string rather than from a
// terminator.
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
    // Compares the text, not the pointers, and case matters. The name must not be null. The result
    // points into the static list.
    static const Entry* find (const char* name)
    {
        for (const auto& e : entries())
            if (std::string (e.name) == name)
                return &e;

        return nullptr;
    }

    // An empty file gives a non-null pointer with size 0, while an unknown name gives null with
    // size 0. Only the pointer tells the two apart.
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
        // The table keeps a raw pointer to this list, so it has to be static. Each entries
        // function has its own instantiation and therefore its own list.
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
    // Holds the edge cases: an upper-case extension, an empty file, a file of 10100 bytes and two
    // entries whose original name is index.html. A search by original name meets the doctype entry
    // first, so "second" is reached only by its resource name.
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

        // The file name serves as both resource name and original name. The pointers stay valid
        // after the loop because they are string literals. A file that cannot be read still gets
        // an entry, with empty bytes.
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

// The first entry with the name wins. A missing file, null data and an empty file all give an
// empty string; isEmbedded tells a missing file from an empty one.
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

    // The one way into the list: it drops empty names, data: addresses, bare fragments and
    // repeats, and keeps the order of first meeting.
    const auto take = [&named] (const juce::String& file)
    {
        if (file.isNotEmpty() && ! file.startsWith ("data:") && ! file.startsWith ("#"))
            named.addIfNotAlreadyThere (file);
    };

    // The markup: the src or href of every script and link element.
    const auto markup = embeddedText (table, "index.html");

    for (auto tag = markup.indexOfChar ('<'); tag >= 0; tag = markup.indexOfChar (tag + 1, '<'))
    {
        // Without a closing bracket the end is -1 and the substring is empty, so the element is
        // skipped. Closing tags start with a slash and fail the test below.
        const auto element = markup.substring (tag + 1, markup.indexOfChar (tag, '>'));

        if (! element.startsWith ("script") && ! element.startsWith ("link"))
            continue;

        // The leading space keeps data-src from matching as src. From script src="page.js" the cut
        // starts at the attribute, drops all through the first quote and stops at the next,
        // leaving page.js. Only double-quoted values are found.
        for (const auto* attribute : { " src=\"", " href=\"" })
            if (const auto at = element.indexOf (attribute); at >= 0)
                take (element.substring (at).fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false));
    }

    // The style sheets: every url(...), quoted or not.
    for (const auto& file : juce::StringArray (named))
    {
        // The loop walks a copy of the list, because take appends to the list itself. A sheet that
        // is named only inside another sheet is therefore listed but not opened.
        if (! file.endsWith (".css"))
            continue;

        const auto sheet = embeddedText (table, file);

        // The 4 is the length of "url(", which also moves the search past the current match. For
        // url( "a.woff2" ) the text up to the bracket is trimmed before the quotes come off, as
        // unquoted looks only at the ends.
        for (auto at = sheet.indexOf ("url("); at >= 0; at = sheet.indexOf (at + 4, "url("))
            take (sheet.substring (at + 4).upToFirstOccurrenceOf (")", false, false).trim().unquoted());
    }

    return named;
}

bool isWrittenPageFile (const juce::String& fileName)
{
    // A directory of that name does not count, and neither does an empty name, which resolves to
    // the folder itself.
    const juce::File repository (juce::String::fromUTF8 (OB_SOURCE_DIR));
    return repository.getChildFile ("Source/web").getChildFile (fileName).existsAsFile()
           || repository.getChildFile ("Shared/web").getChildFile (fileName).existsAsFile();
}
} // namespace ob::test
