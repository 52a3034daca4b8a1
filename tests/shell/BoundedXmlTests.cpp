/*
 * Checks isBoundedXml with two tables of documents, one about counting element levels against a
 * limit and one about input it must refuse whatever the limit. Both tests walk their rows the same
 * way and print the row's description on a mismatch, so a new case needs only a new row.
 */
#include <ObShell/BoundedXml.h>

#include <gtest/gtest.h>

namespace ob::test
{
namespace
{
// Builds depth elements inside one another, so nested (2) is <a><a></a></a>.
juce::String nested (int depth)
{
    return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
}

// One document, the limit it is checked against and the expected answer.
struct Row
{
    const char* what;
    juce::String text;
    int maxDepth;
    bool bounded;
};
} // namespace

// The root is level 1 and a self-closing child counts as a level: <a/> passes with a limit of 1,
// <a><b/></a> does not. Tags inside quotes, comments, CDATA and processing instructions add
// nothing, and counting ends with the root, so the open tags after <a/> do no harm.
TEST (BoundedXml, CountsTheLevelsTheParserWouldRecurseInto)
{
    // Pairs of rows pin the limit from both sides: 64 levels pass at 64 and 65 fail. The
    // references row holds the longest numbers accepted, 12 decimal and 8 hexadecimal digits.
    const Row rows[] {
        { "the processor's own form", R"(<?xml version="1.0" encoding="UTF-8"?> <OBPLUGIN ui="" eng=""><PARAM id="thr" value="-18.0"/></OBPLUGIN>)", 2, true },
        { "one level too many", R"(<OBPLUGIN ui=""><PARAM id="thr"><X/></PARAM></OBPLUGIN>)", 2, false },
        { "64 levels", nested (64), 64, true },
        { "65 levels", nested (65), 64, false },
        { "far deeper", nested (100000), 64, false },
        { "an empty root", "<a/>", 1, true },
        { "spaces where XML allows them", "<a b = '1'\n\tc=\"2\" ></a >", 1, true },
        { "tags inside quoted values", R"(<a b="<a><a></a>" c='<a>"<a>'/>)", 1, true },
        { "tags inside comments", "<!-- <a><a> --><a><!-- <a> --><!----></a>", 1, true },
        { "tags inside CDATA", "<a><![CDATA[<a><a>]]></a>", 1, true },
        { "tags inside processing instructions", "<?xml version=\"1.0\"?><? <a> ?><a><?pi <a><a> ?></a>", 1, true },
        { "every reference the parser reads to its end", R"(<a b="&amp;&lt;&gt;&quot;&apos;&AMP;&#10;&#x1F3B9;&#123456789012;&#xFFFFFFFF;">&lt;&#65;</a>)", 1, true },
        { "what follows the root", "<a/><a><a><a>", 1, true },
        { "a level below the root", "<a><b/></a>", 1, false },
    };

    for (const auto& row : rows)
        EXPECT_EQ (isBoundedXml (row.text, row.maxDepth), row.bounded) << row.what;
}

// These must fail for their form, not their depth.
TEST (BoundedXml, RefusesWhatTheParserMightReadAnotherWay)
{
    // The limit stays at 64 while no row opens more than two levels, so a refusal cannot come from
    // the level count. The last two rows go one digit beyond the longest numbers the first table
    // accepts.
    const Row rows[] {
        { "nothing", "", 64, false },
        { "whitespace", " \n ", 64, false },
        { "text before the root", "x<a/>", 64, false },
        { "a document type", "<!DOCTYPE a><a/>", 64, false },
        { "an entity that names itself", "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>", 64, false },
        { "the start tag cut after its name", "<a", 64, false },
        { "the start tag cut after a space", "<a ", 64, false },
        { "the start tag cut after an attribute", "<a b=\"x\" c=\"\"", 64, false },
        { "the start tag cut inside a value", "<a b=\"x/>", 64, false },
        { "an unquoted value", "<a b=x/>", 64, false },
        { "an attribute without a value", "<a b/>", 64, false },
        { "attributes without a space between", "<a b=\"1\"c=\"2\"/>", 64, false },
        { "markup inside a tag", "<a <!-- x --> b=\"1\"/>", 64, false },
        { "a space after '<'", "< a/>", 64, false },
        { "no end tag", "<a>", 64, false },
        { "an element left open", "<a><b></a>", 64, false },
        { "an end tag first", "</a>", 64, false },
        { "an end tag cut off", "<a></a", 64, false },
        { "an unterminated comment", "<a><!-- </a>", 64, false },
        { "an unterminated CDATA section", "<a><![CDATA[ </a>", 64, false },
        { "an unterminated processing instruction", "<a><? </a>", 64, false },
        { "other markup in the content", "<a><!ELEMENT a></a>", 64, false },
        { "a name the parser looks up further on", "<a b=\"&e\" c=\";\"/>", 64, false },
        { "a name in the content", "<a>&nbsp;</a>", 64, false },
        { "a bare ampersand", "<a>&</a>", 64, false },
        { "a number without digits", "<a>&#;</a>", 64, false },
        { "a number without its ';'", "<a>&#12 </a>", 64, false },
        { "13 decimal digits", "<a>&#1234567890123;</a>", 64, false },
        { "9 hexadecimal digits", "<a>&#x123456789;</a>", 64, false },
    };

    for (const auto& row : rows)
        EXPECT_EQ (isBoundedXml (row.text, row.maxDepth), row.bounded) << row.what;
}
} // namespace ob::test
