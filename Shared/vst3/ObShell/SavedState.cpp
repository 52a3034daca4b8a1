#include "BoundedXml.h"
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

const juce::Identifier paramType { "PARAM" };

constexpr juce::uint32 magic = 0x21324356; // "VC2!", JUCE's binary XML block
constexpr int headerSize = 8;

// Our own state is two levels deep; a block nested deeper than this is no state of ours, and
// far deeper ones would exhaust the stack of the parser and the value tree.
constexpr int maxStateDepth = 64;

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

    const auto xmlText = juce::String::fromUTF8 (text, textSize);

    if (! isBoundedXml (xmlText, maxStateDepth))
        return {};

    return juce::parseXML (xmlText);
}

/** The number JUCE's parameters would take from a value property, as a float. */
bool isUsableValue (const juce::var& value)
{
    const auto v = (double) value;
    return std::isfinite (v) && std::abs (v) <= (double) std::numeric_limits<float>::max();
}

int indexOfSpec (const std::vector<ParamSpec>& specs, const juce::ValueTree& child)
{
    const auto id = child.getProperty (idKey).toString();

    for (size_t i = 0; i < specs.size(); ++i)
        if (specs[i].id == id)
            return (int) i;

    return -1;
}

/** One "PARAM" for spec, from the child that named it (null when none did): the child's
    properties and children, with the id and a value the parameter can hold. */
juce::ValueTree paramTree (const ParamSpec& spec, const juce::ValueTree* child)
{
    juce::ValueTree param (paramType);

    if (child != nullptr)
        param.copyPropertiesAndChildrenFrom (*child, nullptr);

    param.setProperty (idKey, spec.id, nullptr);

    // A missing value would load as the default, and a value that is not a finite number (a
    // damaged project, "nan") would reach the engine, whose output guard would then silence
    // every block: both are written as the default.
    if (! param.hasProperty (valueKey) || ! isUsableValue (param.getProperty (valueKey)))
        param.setProperty (valueKey, (double) spec.defaultValue, nullptr);

    return param;
}

/** The loaded tree in the form this processor writes, whatever spelling it came in: the root
    "OBPLUGIN" with the loaded attributes in their order, and one "PARAM" with id and value per
    host parameter. As the value-tree state would, the last child of any type that carries a
    parameter's id gives that parameter its value; children that name no parameter travel on
    unchanged. */
juce::ValueTree rebuildState (const juce::ValueTree& loaded, const std::vector<ParamSpec>& specs)
{
    juce::ValueTree state (stateType);
    state.copyPropertiesFrom (loaded, nullptr);

    std::vector<int> lastChildOf (specs.size(), -1);

    for (int i = 0; i < loaded.getNumChildren(); ++i)
        if (const auto index = indexOfSpec (specs, loaded.getChild (i)); index >= 0)
            lastChildOf[(size_t) index] = i;

    for (int i = 0; i < loaded.getNumChildren(); ++i)
    {
        const auto child = loaded.getChild (i);

        if (const auto index = indexOfSpec (specs, child); index < 0)
            state.appendChild (child.createCopy(), nullptr);
        else if (lastChildOf[(size_t) index] == i)
            state.appendChild (paramTree (specs[(size_t) index], &child), nullptr);
    }

    for (size_t index = 0; index < specs.size(); ++index)
        if (lastChildOf[index] < 0)
            state.appendChild (paramTree (specs[index], nullptr), nullptr);

    return state;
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

    const auto loaded = juce::ValueTree::fromXml (*xml);

    if (! loaded.isValid())
        return;

    const auto tree = rebuildState (loaded, descriptor.paramSpecs);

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
