#pragma once

#include <juce_core/juce_core.h>

namespace ob
{
/** True when text is an XML document that JUCE's parser can read without going deeper than
    maxDepth elements and that holds one complete root element.

    JUCE's parser, the value tree and the writer all recurse once per element level, so a block
    nested a few thousand deep ends the process on a thread's stack before anything can look at
    it. This is one pass over the text, without recursion, that reads markup the way the parser
    does: quoted attribute values, comments, CDATA sections and processing instructions hide
    what looks like tags. Whatever the parser might read in another way than this pass is
    refused: a document type (its entities can expand into elements, or into themselves), markup
    inside a tag, an attribute without a quoted value, a character reference other than the five
    named ones and decimal or hexadecimal numbers, and a root whose tag or element is cut off. */
bool isBoundedXml (const juce::String& text, int maxDepth) noexcept;
} // namespace ob
