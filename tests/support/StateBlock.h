#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <vector>

namespace ob::test
{
/** A saved-state block in the processor's own form (magic, length, text, a zero byte) around
    any XML text, well formed or not. */
inline juce::MemoryBlock blockWithText (const juce::String& xmlText)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) xmlText.getNumBytesAsUTF8());
    out << xmlText;
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** A damaged or foreign block, named for the test's messages. */
struct RefusedBlock
{
    const char* what;
    juce::MemoryBlock block;
};

/** Every kind of block the processor must refuse, made from a good block of its own: each
    leaves the state as it was. */
inline std::vector<RefusedBlock> refusedBlocks (const juce::MemoryBlock& good)
{
    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    auto zeroLength = good;
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    auto negativeLength = good;
    std::memset (static_cast<char*> (negativeLength.getData()) + 4, 0xff, 4);
    const auto goodText = juce::String::fromUTF8 (static_cast<const char*> (good.getData()) + 8, (int) good.getSize() - 9);
    const auto rootStart = goodText.indexOf ("<OBPLUGIN");
    const auto rootStartTag = goodText.substring (0, goodText.indexOf (rootStart, ">"));
    const auto rootContent = goodText.indexOf (rootStart, ">") + 1;
    const auto deep = juce::String::repeatedString ("<X>", 100) + juce::String::repeatedString ("</X>", 100);

    return {
        { "empty", {} },
        { "short", juce::MemoryBlock (good.getData(), 5) },
        { "8 bytes of header", juce::MemoryBlock (good.getData(), 8) },
        { "wrong magic", wrongMagic },
        { "length 0", zeroLength },
        { "negative length", negativeLength },
        { "XML that does not parse", blockWithText ("<?xml version=\"1.0\"?> <OBPLUGIN ui=\"x\"><PARAM id=\"thr\" value=\"-50\"></OBPLUGIN>") },
        { "another root", blockWithText (goodText.replace ("OBPLUGIN", "OTHERPLUGIN")) },
        { "no element", blockWithText ("just text, no element") },
        { "the root's start tag cut off", blockWithText (rootStartTag) },
        { "the root's start tag cut after its name", blockWithText (goodText.substring (0, rootStart) + "<OBPLUGIN ") },
        { "an attribute without quotes", blockWithText (rootStartTag + " extra=x>" + goodText.substring (rootContent)) },
        { "nested deeper than 64", blockWithText (goodText.substring (0, rootContent) + deep + goodText.substring (rootContent)) },
        { "a document type", blockWithText ("<!DOCTYPE OBPLUGIN>" + goodText) },
    };
}
} // namespace ob::test
