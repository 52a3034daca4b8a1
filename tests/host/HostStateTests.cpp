/*
 * Checks the state the plug-in gives its host: the exact layout of the bytes, a round trip into a
 * fresh and into the same instance, and the refusal of damaged blocks. The helpers in the fixture
 * strip the wrapper's trailer to look at the processor's own block, and withTrailer puts it back
 * before a block is handed to the plug-in. The tests compare both parameter values and whole
 * states, since either could change without the other.
 */
#include "HostFixture.h"

#include <support/StateBlock.h>

namespace ob::test
{
namespace
{
// The offset is not checked here: four bytes from it must lie within the block.
juce::uint32 readLittleEndian32 (const juce::MemoryBlock& b, size_t offset)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (b.getData()) + offset);
}

std::vector<float> parameterValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;

    for (auto* p : plugin.getParameters())
        values.push_back (p->getValue());

    return values;
}

// The block is taken by value, so the caller's copy stays without a trailer.
juce::MemoryBlock withTrailer (juce::MemoryBlock block)
{
    block.append (wrapperTrailer().getData(), wrapperTrailer().getSize());
    return block;
}
} // namespace

class HostState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_F (HostState, IsTheBinaryXmlBlockFollowedByTheWrapperTrailer)
{
    const auto state = componentState (*plugin);
    const auto trailer = wrapperTrailer();
    // The processor's block needs 9 bytes around its text: 4 of magic, 4 of length and a closing
    // zero. Being fatal, this check keeps the reads below within the block.
    ASSERT_GT (state.getSize(), trailer.getSize() + 9);

    EXPECT_EQ (juce::MemoryBlock (static_cast<const char*> (state.getData()) + state.getSize() - trailer.getSize(), trailer.getSize()), trailer);

    const auto block = processorBlock (state);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The stored length counts the text alone, without the 8 bytes before it or the zero after it.
    // A block of 409 bytes would hold the number 400.
    EXPECT_EQ (readLittleEndian32 (block, 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OBPLUGIN ")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n")) << text;

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "OBPLUGIN");
    ASSERT_EQ (xml->getNumAttributes(), 2);
    EXPECT_EQ (xml->getAttributeName (0), "ui");
    EXPECT_EQ (xml->getAttributeValue (0), "");
    EXPECT_EQ (xml->getAttributeName (1), "eng");
    EXPECT_EQ (xml->getAttributeValue (1), "");

    struct Param
    {
        const char* id;
        double value;
    };

    const Param defaults[] { { "thr", -18.0 }, { "ratio", 3.0 }, { "att", 10.0 }, { "rel", 120.0 }, { "out", 0.0 }, { "bypass", 0.0 } };
    ASSERT_EQ (xml->getNumChildElements(), (int) std::size (defaults));

    for (const auto* child : xml->getChildIterator())
        EXPECT_EQ (child->getTagName(), "PARAM");

    // JUCE's value-tree state writes the children in its own order (sorted by id).
    for (const auto& p : defaults)
    {
        // Looking children up by id keeps the check independent of the order in which they were
        // written.
        const auto* child = xml->getChildByAttribute ("id", p.id);
        ASSERT_NE (child, nullptr) << p.id;
        EXPECT_NEAR (child->getDoubleAttribute ("value"), p.value, 1.0e-5) << p.id;
    }
}

TEST_F (HostState, RoundTripsByteForByteAndLoadsIntoAFreshInstance)
{
    // Each proportion differs from its parameter's default, so a fresh instance that ignored the
    // state would show in every one of the six.
    const float proportions[] { 0.25f, 0.5f, 0.9f, 0.1f, 0.75f, 1.0f };

    for (int i = 0; i < 6; ++i)
        plugin->getParameters()[i]->setValueNotifyingHost (proportions[i]);

    const auto saved = componentState (*plugin);
    const auto values = parameterValues (*plugin);

    auto fresh = loadPlugin();
    ASSERT_NE (fresh, nullptr);
    setComponentState (*fresh, saved);

    const auto freshValues = parameterValues (*fresh);

    // The values pass through real units and back, so they are compared with a tolerance; the
    // saved bytes below must match exactly.
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR (freshValues[i], values[i], 1.0e-6) << "parameter " << i;

    EXPECT_EQ (componentState (*fresh), saved);

    // Loading a state over the same values must not alter it either.
    setComponentState (*plugin, saved);
    EXPECT_EQ (componentState (*plugin), saved);
}

TEST_F (HostState, RefusedBlocksLeaveEverythingAsItWas)
{
    plugin->getParameters()[0]->setValueNotifyingHost (0.3f);
    plugin->getParameters()[5]->setValueNotifyingHost (1.0f);
    // This block holds a Threshold of -60 + 0.3 * 60 = -42 dB with Bypass on. By the time the
    // damaged versions of it are loaded, the plug-in stands at 0.6, which is -24 dB, with Bypass
    // off.
    const auto good = processorBlock (componentState (*plugin));

    // The damaged blocks carry other values than the plug-in now holds, so that a block taken
    // in whole or in part would show.
    plugin->getParameters()[0]->setValueNotifyingHost (0.6f);
    plugin->getParameters()[5]->setValueNotifyingHost (0.0f);

    const auto before = componentState (*plugin);
    const auto valuesBefore = parameterValues (*plugin);

    for (const auto& row : refusedBlocks (good))
    {
        // The trailer goes back on, so that each block arrives in the same wrapping as a good
        // state and only the processor's part is damaged.
        setComponentState (*plugin, withTrailer (row.block));
        EXPECT_EQ (parameterValues (*plugin), valuesBefore) << row.what;
        // Comparing the whole state also catches a change that no parameter value would show.
        EXPECT_EQ (componentState (*plugin), before) << row.what;
    }
}
} // namespace ob::test
