#include "ShellProcessor.h"

#include <cmath>
#include <limits>

namespace ob
{
namespace
{
const juce::Identifier stateType { "OBPLUGIN" };
const juce::Identifier uiKey { "ui" };
const juce::Identifier winScaleKey { "winScale" };
const juce::Identifier engineKey { "eng" };
const juce::Identifier idKey { "id" };
const juce::Identifier valueKey { "value" };

constexpr juce::uint32 magic = 0x21324356; // "VC2!", JUCE's binary XML block
constexpr int headerSize = 8;

/** The XML of a block, or null when the block is not one. */
std::unique_ptr<juce::XmlElement> parseBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerSize)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};

    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length <= 0)
        return {};

    // JUCE keeps the bytes as they are and its XML parser steps over a character by the length
    // its first byte announces, so a cut-off sequence would carry it past the end of the text:
    // text that is not UTF-8 is treated as text that does not parse.
    const auto* text = bytes + headerSize;
    const auto textSize = std::min (sizeInBytes - headerSize, (int) length);

    if (! juce::CharPointer_UTF8::isValidString (text, textSize))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, textSize));
}

/** The number JUCE's parameters would take from a value property, as a float. */
bool isUsableValue (const juce::var& value)
{
    const auto v = (double) value;
    return std::isfinite (v) && std::abs (v) <= (double) std::numeric_limits<float>::max();
}
} // namespace

void ShellProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto tree = valueTreeState.copyState();

    juce::String ui;
    {
        const juce::ScopedLock lock (uiLock);
        ui = uiText;
    }
    tree.setProperty (uiKey, ui, nullptr);

    if (const auto scale = winScale.load(); scale > 0.0)
        tree.setProperty (winScaleKey, scale, nullptr);

    tree.setProperty (engineKey, engine->saveState(), nullptr);

    if (const auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void ShellProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = parseBlock (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType.toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return;

    // A value that is not a finite number (a damaged project, "nan") loads as the default:
    // it would otherwise reach the engine, whose output guard would then silence every block.
    for (auto child : tree)
    {
        const auto index = indexOfParameter (child.getProperty (idKey).toString());

        if (index >= 0 && child.hasProperty (valueKey) && ! isUsableValue (child.getProperty (valueKey)))
            child.setProperty (valueKey, descriptor.paramSpecs[(size_t) index].defaultValue, nullptr);
    }

    setUiText (tree.getProperty (uiKey).toString());

    if (tree.hasProperty (winScaleKey))
    {
        const auto scale = (double) tree.getProperty (winScaleKey);
        winScale.exchange (std::isfinite (scale) ? scale : 0.0);
    }

    engine->loadState (tree.getProperty (engineKey).toString());

    valueTreeState.replaceState (tree);

    stateLoadCount.fetch_add (1);
}

void ShellProcessor::setUiText (const juce::String& text)
{
    const auto kept = text.length() > maxUiTextLength ? text.substring (0, maxUiTextLength) : text;

    const juce::ScopedLock lock (uiLock);
    uiText = kept;
}
} // namespace ob
