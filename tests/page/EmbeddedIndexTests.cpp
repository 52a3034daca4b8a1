/*
 * Checks the page files embedded in the binary against their sources on disk, together with the
 * functions that look them up. One table pairs each resource name with its original file name and
 * source path; tests over the whole set walk it, and the others look up single names. Lookups go
 * through BinaryData directly or through resourceBytes, which turns a miss into an empty string.
 * The byte comparison needs the source files, fonts included, to be present when the tests run.
 */
#include "Plugin.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Every page file in table order, with the folder of the repository it comes from (the fonts
// come from npm).
struct PageFile
{
    const char* resourceName;
    const char* fileName;
    fs::path source;
};

// These constants are initialised from top to bottom, so the root must stand before the paths
// built from it, and those before the table that copies them.
const fs::path repository { OB_SOURCE_DIR };
const fs::path italiana = repository / "node_modules/@fontsource/italiana/files/italiana-latin-400-normal.woff2";
const fs::path montserrat = repository / "node_modules/@fontsource-variable/montserrat/files/montserrat-latin-wght-normal.woff2";
const fs::path product = repository / "Source/web";
const fs::path series = repository / "Shared/web";

// The order is that of fileName, not of resourceName. The two differ: '-' sorts before '.', which
// puts marlow-audio.js ahead of marlow.js, whereas '_' sorts before 'a', which would put marlow_js
// ahead of marlowaudio_js. A new file has to go in at its file name's place.
const std::vector<PageFile> allPageFiles {
    { "Italianan400_woff2", "Italiana-n400.woff2", italiana },
    { "Montserratn400_woff2", "Montserrat-n400.woff2", montserrat },
    { "Montserratn500_woff2", "Montserrat-n500.woff2", montserrat },
    { "Montserratn600_woff2", "Montserrat-n600.woff2", montserrat },
    { "index_html", "index.html", product / "index.html" },
    { "marlowaudio_js", "marlow-audio.js", series / "marlow-audio.js" },
    { "marlowworklet_js", "marlow-worklet.js", series / "marlow-worklet.js" },
    { "marlow_js", "marlow.js", series / "marlow.js" },
    { "obhost_js", "ob-host.js", series / "ob-host.js" },
    { "obvesk_css", "ob-vesk.css", series / "ob-vesk.css" },
    { "obvesk_js", "ob-vesk.js", series / "ob-vesk.js" },
    { "obwindow_js", "ob-window.js", series / "ob-window.js" },
    { "ruvadsp_js", "ruva-dsp.js", product / "ruva-dsp.js" },
    { "ruvavesk_css", "ruva-vesk.css", product / "ruva-vesk.css" },
    { "ruvavesk_js", "ruva-vesk.js", product / "ruva-vesk.js" },
};

std::string readFile (const fs::path& path)
{
    // Binary mode keeps line endings as they are on disk, which the byte comparison depends on. A
    // file that can't be opened yields an empty string rather than an error, so callers must check
    // for that.
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

std::string resourceBytes (const char* resourceName)
{
    int size = -1;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    // The explicit length keeps zero bytes inside the data, which a font may contain; building
    // from the pointer alone would stop at the first one.
    return data == nullptr ? std::string() : std::string (data, (size_t) size);
}

// The index selects a file by this hash of the name alone, bytes read as signed.
uint32_t nameHash (const char* name)
{
    // Unsigned arithmetic wraps modulo 2^32, so long names overflow without undefined behaviour.
    // An empty name hashes to 0.
    uint32_t h = 0;
    for (const auto* p = name; *p != 0; ++p)
        h = 31u * h + (uint32_t) (int32_t) (signed char) *p;
    return h;
}

TEST (EmbeddedIndex, ListsThePageFilesInByteOrderOfTheirNames)
{
    const auto& expected = allPageFiles;
    // Both sizes are asserted, not just expected, because the loop below indexes the lists by
    // position and would read past a shorter one.
    ASSERT_EQ (expected.size(), 15u);
    ASSERT_EQ (BinaryData::namedResourceListSize, (int) expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (testing::Message() << "entry " << i << ": " << expected[i].fileName);
        EXPECT_STREQ (BinaryData::namedResourceList[i], expected[i].resourceName);
        EXPECT_STREQ (BinaryData::originalFilenames[i], expected[i].fileName);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (expected[i].resourceName), expected[i].fileName);

        if (i > 0)
        {
            // strcmp must be strictly below zero, so a duplicate file name fails as well as a
            // wrong order.
            EXPECT_LT (std::strcmp (BinaryData::originalFilenames[i - 1], BinaryData::originalFilenames[i]), 0);
        }
    }
}

TEST (EmbeddedIndex, EveryFileHoldsItsSourceBytesFollowedByAZeroByte)
{
    for (const auto& f : allPageFiles)
    {
        SCOPED_TRACE (f.fileName);
        int size = -1;
        const auto* data = BinaryData::getNamedResource (f.resourceName, size);
        ASSERT_NE (data, nullptr);

        const auto source = readFile (f.source);
        // Without this check a missing source would read as empty and would match an empty
        // resource.
        ASSERT_FALSE (source.empty());
        EXPECT_EQ (size, (int) source.size());
        EXPECT_EQ (std::string (data, (size_t) size), source);
        // The terminating zero lies one past the reported size, so it is stored but not counted.
        EXPECT_EQ (data[size], 0);
    }
}

// The browser view on Linux decodes the embedded text files as Latin-1, whatever the markup
// declares, so every text file keeps to ASCII: entities in the markup, escapes in scripts.
TEST (EmbeddedIndex, TextFilesAreAscii)
{
    for (const auto& f : allPageFiles)
    {
        const std::string name = f.fileName;
        if (! name.ends_with (".js") && ! name.ends_with (".css") && ! name.ends_with (".html"))
            continue;

        const auto bytes = resourceBytes (f.resourceName);
        // The cast matters where char is signed: byte 0xC3 would then be -61 and never exceed
        // 0x7f.
        const auto firstWide = std::find_if (bytes.begin(), bytes.end(), [] (char c)
                                             { return (unsigned char) c > 0x7f; });
        EXPECT_EQ (firstWide, bytes.end()) << name << ": byte " << (firstWide - bytes.begin()) << " is not ASCII";
    }
}

TEST (EmbeddedIndex, MarkupBeginsWithTheDoctype)
{
    const auto markup = resourceBytes ("index_html");
    // Searching backwards from position 0 can match only at the start. The newline is part of the
    // match, so a carriage return after the doctype fails.
    EXPECT_EQ (markup.rfind ("<!DOCTYPE html>\n", 0), 0u);
}

TEST (EmbeddedIndex, TheThreeMontserratFilesAreSeparateCopiesOfOneFont)
{
    int sizes[3] = {};
    const char* data[3] = {};
    const char* names[3] = { "Montserratn400_woff2", "Montserratn500_woff2", "Montserratn600_woff2" };

    for (int i = 0; i < 3; ++i)
    {
        data[i] = BinaryData::getNamedResource (names[i], sizes[i]);
        ASSERT_NE (data[i], nullptr) << names[i];
    }

    EXPECT_EQ (std::string (data[0], 4), "wOF2");
    for (int i = 1; i < 3; ++i)
    {
        // The addresses must differ while sizes and bytes agree: each weight name has its own
        // storage, even though the table gives all three the same source file.
        EXPECT_NE (data[i], data[0]) << names[i];
        EXPECT_EQ (sizes[i], sizes[0]) << names[i];
        EXPECT_EQ (std::memcmp (data[i], data[0], (size_t) sizes[0]), 0) << names[i];
    }
}

TEST (EmbeddedIndex, NamesThatAreNotResourceNamesFindNothing)
{
    // In turn: an original file name instead of a resource name, a change of case, a name cut
    // short by one letter, an empty name and a name that isn't in the table.
    const char* const unknown[] = { "index.html", "Index_html", "index_htm", "", "favicon_ico" };
    for (const auto* name : unknown)
    {
        // Starting from -1 shows that a failed lookup writes 0 itself and doesn't leave the
        // caller's value in place.
        int size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << '"' << name << '"';
        EXPECT_EQ (size, 0) << '"' << name << '"';
    }

    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("obhost_js"), "ob-host.js");
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("index.html"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("Index_html"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (""), nullptr);
}

TEST (EmbeddedIndex, DataIsSelectedByTheSignedByteHashOfTheName)
{
    EXPECT_EQ (nameHash ("abc"), 96354u);

    // "jO" and "in" hash alike (31 * 'j' + 'O' == 31 * 'i' + 'n'), and so do "p\x95" and "in"
    // when 0x95 counts as -107: both stand-ins find the markup, which only a hash select does.
    const auto markup = resourceBytes ("index_html");
    // A failed lookup also gives an empty string, so with empty markup the comparisons below would
    // pass without finding anything.
    ASSERT_FALSE (markup.empty());
    // The literal is split because a hex escape takes in every hex digit that follows: joined up,
    // the 'd' and 'e' of "dex" would become part of the escape.
    for (const auto* alias : { "jOdex_html", "p\x95"
                                             "dex_html" })
    {
        ASSERT_EQ (nameHash (alias), nameHash ("index_html"));
        EXPECT_EQ (resourceBytes (alias), markup) << alias;
    }
}

TEST (EmbeddedIndex, TheProductDescriptorCarriesTheIndex)
{
    const auto d = ruva::makeProductDescriptor();

    // Addresses are compared, not contents: the descriptor must point at the generated tables and
    // functions themselves.
    EXPECT_EQ (d.resources.names, (const char* const*) BinaryData::namedResourceList);
    EXPECT_EQ (d.resources.count, BinaryData::namedResourceListSize);
    EXPECT_EQ (d.resources.getNamedResource, &BinaryData::getNamedResource);
    EXPECT_EQ (d.resources.getNamedResourceOriginalFilename, &BinaryData::getNamedResourceOriginalFilename);
}
} // namespace
