/*
 * Checks how the path of a page request becomes embedded bytes and a MIME type, and which
 * addresses count as the embedded page. A small table with known contents pins down the path
 * rules; the product's own table then shows that the names its page uses are served under those
 * rules. One test sends its requests through a ShellEditor instead, because the editor also keeps
 * a list of names it found no file for. The remaining tests call free functions and need neither
 * processor nor editor.
 */
#include "EditorTestSupport.h"
#include "TestResources.h"

#include <ObShell/ResourceProvider.h>
#include <Plugin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace ob::test
{
namespace
{
std::string bytesOf (const juce::WebBrowserComponent::Resource& resource)
{
    // The length comes from the data, not from a terminator, so a zero byte inside a font does not
    // cut the comparison short.
    return { reinterpret_cast<const char*> (resource.data.data()), resource.data.size() };
}
} // namespace

TEST (ResourceProvider, ServesEmbeddedFilesByTheirLastPathComponent)
{
    const auto table = smallResourceTable();

    // The rows fix the order of the steps: the part after the last slash is taken first and the
    // query is cut from that. With "/a?b/ob-host.js" this gives "ob-host.js"; cutting at the
    // question mark first would leave "a". An empty remainder, as in "/?x=1", means the index
    // page. Names match by exact case and percent escapes stay undecoded, while a file of no bytes
    // still counts as found.
    const struct
    {
        const char* path;
        const char* file; // null: no record
        const char* mime;
    } cases[] {
        { "/", "<!doctype html><title>t</title>", "text/html" },
        { "", "<!doctype html><title>t</title>", "text/html" },
        { "/index.html?v=3", "<!doctype html><title>t</title>", "text/html" },
        { "/?x=1", "<!doctype html><title>t</title>", "text/html" },
        { "/a?b/ob-host.js", "var OBHost = {};", "text/javascript" },
        { "/deep/folder/ob-host.js", "var OBHost = {};", "text/javascript" },
        { "ob-host.js", "var OBHost = {};", "text/javascript" },
        { "/face.css", "body{}", "text/css" },
        { "/logo.svg", "<svg/>", "image/svg+xml" },
        { "/data.json", "{}", "application/json" },
        { "/Picture.PNG", "png", "image/png" },
        { "/photo.jpg", "jpg", "image/jpeg" },
        { "/notes.txt", "text", "application/octet-stream" },
        { "/empty.js", "", "text/javascript" },
        { "/Index.html", nullptr, nullptr },
        { "/favicon.ico", nullptr, nullptr },
        { "/index%2Ehtml", nullptr, nullptr },
        { "/picture.png", nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        const auto resource = provideResource (table, c.path);

        if (c.file == nullptr)
        {
            EXPECT_FALSE (resource.has_value()) << c.path;
            // There is no resource to dereference in this case, so the checks below must be
            // skipped.
            continue;
        }

        ASSERT_TRUE (resource.has_value()) << c.path;
        EXPECT_EQ (bytesOf (*resource), c.file) << c.path;
        EXPECT_EQ (resource->mimeType, c.mime) << c.path;
    }
}

TEST (ResourceProvider, CopiesAFontWholeAndTheFirstOfTwoEqualNames)
{
    const auto table = smallResourceTable();

    const auto font = provideResource (table, "/Italiana-n400.woff2");
    ASSERT_TRUE (font.has_value());
    EXPECT_EQ (font->mimeType, "font/woff2");
    EXPECT_EQ (font->data.size(), 10100u);
    EXPECT_EQ (bytesOf (*font), std::string (10100, '\x7f'));

    // Two files with one original name: the first in table order is served.
    EXPECT_EQ (bytesOf (*provideResource (table, "/index.html")), "<!doctype html><title>t</title>");
}

TEST (ResourceProvider, ServesTheRealPageAndEveryFileItNames)
{
    const auto table = ruva::makeProductDescriptor().resources;
    const auto index = embeddedText (table, "index.html");
    // A table without the page gives an empty text, so this stops the test before the served bytes
    // are compared with nothing.
    ASSERT_TRUE (index.startsWith ("<!DOCTYPE html>"));

    for (const auto* root : { "/", "/?x=1" })
    {
        const auto resource = provideResource (table, root);
        ASSERT_TRUE (resource.has_value()) << root;
        EXPECT_EQ (bytesOf (*resource), index.toStdString()) << root;
        EXPECT_EQ (resource->mimeType, "text/html") << root;
    }

    const struct
    {
        const char* ending;
        const char* mime;
    } types[] { { ".css", "text/css" }, { ".js", "text/javascript" }, { ".woff2", "font/woff2" } };

    const auto named = filesNamedByPage (table);
    // An empty list would let the loop below pass without checking a file; these three names also
    // cover each ending in the types table.
    EXPECT_TRUE (named.contains ("ob-host.js") && named.contains ("ruva-vesk.css") && named.contains ("Italiana-n400.woff2"))
        << named.joinIntoString (" ").toStdString();

    juce::StringArray absent;

    for (const auto& file : named)
    {
        // A file the page names may be missing from the index only while it is not written.
        if (! isEmbedded (table, file))
        {
            EXPECT_FALSE (isWrittenPageFile (file)) << file << " is written but not embedded";
            absent.add (file);
            continue;
        }

        const auto resource = provideResource (table, "/" + file);
        ASSERT_TRUE (resource.has_value()) << file;
        EXPECT_GT (resource->data.size(), 0u) << file;

        const auto* type = std::find_if (std::begin (types), std::end (types), [&] (const auto& t)
                                         { return file.endsWith (t.ending); });
        // Stops before the end iterator is dereferenced below. A page that starts using another
        // kind of file needs a new row in types.
        ASSERT_NE (type, std::end (types)) << file << " is of no kind the page uses";
        EXPECT_EQ (resource->mimeType, type->mime) << file;
    }

    // Puts the absent names in the test report without failing the test.
    RecordProperty ("namedButNotYetWritten", absent.joinIntoString (" ").toStdString());
}

TEST (ResourceProvider, AnEmptyTableServesNothing)
{
    // Even the root path has no built-in fallback page.
    EXPECT_FALSE (provideResource (ResourceTable {}, "/").has_value());
    EXPECT_FALSE (provideResource (ResourceTable {}, "/index.html").has_value());
}

TEST (ResourceProvider, TheEditorKeepsABoundedListOfTheNamesItCouldNotServe)
{
    const TestShell shell;
    // Declared after the shell, so that the editor is destroyed before the processor it refers to.
    ShellEditor editor (*shell);

    // A long name first, then each of many names twice, a served file among them.
    const auto longName = juce::String::repeatedString ("n", 3000) + ".js";
    EXPECT_FALSE (editor.provideResource ("/" + longName).has_value());

    // The 200 requests reduce to 100 names: "/missing-7.js?v=7" and "/deep/missing-7.js?v=7" both
    // count as "missing-7.js".
    for (int i = 0; i < 100; ++i)
        for (const auto* path : { "/missing-", "/deep/missing-" })
            EXPECT_FALSE (editor.provideResource (path + juce::String (i) + ".js?v=" + juce::String (i)).has_value());

    EXPECT_TRUE (editor.provideResource ("/index.html").has_value());

    const auto& unserved = editor.getUnservedFiles();
    // With the long name there are 101 distinct names, so this equality can hold only while the
    // bound is at most 101.
    ASSERT_EQ (unserved.size(), ShellEditor::maxUnservedFiles);
    EXPECT_EQ (unserved[0], longName.substring (0, ShellEditor::maxUnservedNameLength));

    // Index 0 holds the long name, so entry 1 is "missing-0.js". The order shows that a full list
    // keeps its earliest names.
    for (int i = 1; i < unserved.size(); ++i)
        EXPECT_EQ (unserved[i], "missing-" + juce::String (i - 1) + ".js");
}

TEST (ResourceProvider, MimeTypesIgnoreLetterCase)
{
    EXPECT_EQ (mimeTypeFor ("A.HTML"), "text/html");
    EXPECT_EQ (mimeTypeFor ("a.Woff2"), "font/woff2");
    // Only the last extension counts, and a name without a dot has none, even when it spells a
    // known type.
    EXPECT_EQ (mimeTypeFor ("a.js.map"), "application/octet-stream");
    EXPECT_EQ (mimeTypeFor ("html"), "application/octet-stream");
}

TEST (ResourceProvider, OnlyTheEmbeddedPageIsAnAddressOfOurs)
{
    const auto& root = juce::WebBrowserComponent::getResourceProviderRoot();

    EXPECT_TRUE (isEmbeddedPageAddress (root));
    EXPECT_TRUE (isEmbeddedPageAddress (root + "index.html?v=1"));
    EXPECT_FALSE (isEmbeddedPageAddress ("https://example.com/"));
    EXPECT_FALSE (isEmbeddedPageAddress ("about:blank"));
    EXPECT_FALSE (isEmbeddedPageAddress ("data:text/html,<p>x</p>"));
    EXPECT_FALSE (isEmbeddedPageAddress ("file:///etc/passwd"));
    EXPECT_FALSE (isEmbeddedPageAddress ("juce://juce.backend.example.com/"));
    EXPECT_FALSE (isEmbeddedPageAddress (""));
}
} // namespace ob::test
