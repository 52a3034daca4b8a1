/*
 * Saves and loads the processor's state as a binary block and checks both directions: the exact
 * layout and defaults of a fresh save, full round trips, and how loading treats odd, damaged or
 * hostile-looking text. Blocks come either from a real save or from hand-written XML wrapped in
 * the same header. After a load the tests read the raw parameter values, the UI text, the window
 * scale, the load counter and what the spy engine was handed. The load counter tells an accepted
 * block from a refused one, and a refused block must leave everything observed as it was.
 */
#include "ShellTestSupport.h"

#include <cmath>

namespace ob::test
{
namespace
{
juce::MemoryBlock stateOf (ShellProcessor& shell)
{
    juce::MemoryBlock block;
    shell.getStateInformation (block);
    return block;
}

void load (ShellProcessor& shell, const juce::MemoryBlock& block)
{
    shell.setStateInformation (block.getData(), (int) block.getSize());
}

// Gives null when the text does not parse, so most callers assert on the result before they read
// from it.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::parseXML (textOf (block));
}

/** Everything a refused block must leave alone. */
struct Observed
{
    // Takes a full save as well as the separate fields, so that a change which shows only in saved
    // output, such as a kept unknown attribute, still breaks the comparison.
    explicit Observed (ShellProcessor& shell)
        : values (rawValues (shell)),
          ui (shell.uiText),
          scale (shell.winScale.load()),
          loads (shell.stateLoadCount.load()),
          block (stateOf (shell))
    {
    }

    bool operator== (const Observed& other) const
    {
        return values == other.values && ui == other.ui && scale == other.scale && loads == other.loads && block == other.block;
    }

    std::vector<float> values;
    juce::String ui;
    double scale;
    int loads;
    juce::MemoryBlock block;
};
} // namespace

TEST (SavedState, FreshBlockHasTheLayoutAndTheDefaults)
{
    const SpiedShell shell;
    const auto block = stateOf (*shell);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());

    // Eight bytes of header and one closing zero make nine, so a larger block is one that holds
    // some text.
    ASSERT_GT (block.getSize(), 9u);
    // These are the bytes of the number 0x21324356 stored with the lowest byte first.
    EXPECT_EQ (std::vector<unsigned char> (bytes, bytes + 4), (std::vector<unsigned char> { 0x56, 0x43, 0x32, 0x21 }));
    // The length field counts the text alone, without the header or the closing zero: a block of
    // 209 bytes must say 200.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = textOf (block);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OBPLUGIN ui=\"\" eng=\"\">")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    // The two are ui and eng, both present even when empty. winScale is left out while the scale
    // is still at its initial 0.
    EXPECT_EQ (xml->getNumAttributes(), 2);
    EXPECT_FALSE (xml->hasAttribute ("winScale"));
    EXPECT_EQ (xml->getNumChildElements(), 6);

    const std::pair<const char*, double> defaults[] { { "thr", -18 }, { "ratio", 3 }, { "att", 10 }, { "rel", 120 }, { "out", 0 }, { "bypass", 0 } };

    for (const auto& [id, value] : defaults)
    {
        const auto* child = xml->getChildByAttribute ("id", id);
        ASSERT_NE (child, nullptr) << id;
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_NEAR (child->getDoubleAttribute ("value"), value, 1.0e-5) << id;
    }
}

TEST (SavedState, CarriesTheEngineTextAndTheScaleOnceSet)
{
    const SpiedShell shell;
    // The ampersand and angle brackets must be escaped in the saved XML; parsing undoes that, so
    // the checks below compare with the plain text.
    shell.spy().stateToSave = "engine & <text>";
    shell->winScale = 1.25;

    const auto xml = xmlOf (stateOf (*shell));
    ASSERT_NE (xml, nullptr);
    // The order of the attributes is part of the saved form: winScale goes between ui and eng
    // instead of at the end.
    EXPECT_EQ (xml->getAttributeName (0), "ui");
    EXPECT_EQ (xml->getAttributeName (1), "winScale");
    EXPECT_EQ (xml->getAttributeName (2), "eng");
    EXPECT_EQ (xml->getDoubleAttribute ("winScale"), 1.25);
    EXPECT_EQ (xml->getStringAttribute ("eng"), "engine & <text>");
}

TEST (SavedState, RoundTripsIntoAFreshProcessor)
{
    const SpiedShell source;
    setRawValue (*source, "thr", -30.0f);
    setRawValue (*source, "att", 5.0f);
    setRawValue (*source, "bypass", 1.0f);
    source->setUiText ("page text");
    source->winScale = 1.25;
    source.spy().stateToSave = "eng-state";

    const auto block = stateOf (*source);

    const SpiedShell fresh;
    load (*fresh, block);

    EXPECT_EQ (rawValues (*fresh), rawValues (*source));
    EXPECT_EQ (fresh->uiText, "page text");
    EXPECT_EQ (fresh->winScale.load(), 1.25);
    EXPECT_EQ (fresh->stateLoadCount.load(), 1);
    EXPECT_EQ (fresh.spy().loadedState, "eng-state");

    // With the engine's text set as in the source, the second save has to match the first byte for
    // byte, which also covers attribute and child order.
    fresh.spy().stateToSave = "eng-state";
    EXPECT_EQ (stateOf (*fresh), block);
}

TEST (SavedState, KeepsTheFirst8000CharactersOfTheUiText)
{
    const SpiedShell source;
    // 4500 repeats of two characters make 9000, so 1000 must be cut.
    const auto longText = juce::String::repeatedString ("ab", 4500);
    source->setUiText (longText);
    EXPECT_EQ (source->uiText.length(), 8000);

    // Built by hand because setUiText would already have shortened the text; this way the full
    // 9000 characters reach the loader, which has to cut them itself.
    juce::XmlElement xml ("OBPLUGIN");
    xml.setAttribute ("ui", longText);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);

    const SpiedShell fresh;
    load (*fresh, block);
    EXPECT_EQ (fresh->uiText, longText.substring (0, 8000));
    EXPECT_EQ (xmlOf (stateOf (*fresh))->getStringAttribute ("ui"), longText.substring (0, 8000));
}

TEST (SavedState, AcceptsTheRootInAnyCaseAndKeepsUnknownAttributes)
{
    const SpiedShell shell;
    load (*shell, blockWithText (R"(<obplugin ui="hi" extra="kept"><PARAM id="thr" value="-40"/><OTHER a="1"/></obplugin>)"));

    EXPECT_EQ (shell->stateLoadCount.load(), 1);
    EXPECT_EQ (shell->uiText, "hi");
    EXPECT_NEAR (rawValues (*shell)[0], -40.0f, 1.0e-4f);

    const auto xml = xmlOf (stateOf (*shell));
    ASSERT_NE (xml, nullptr);
    // What the processor does not read must still survive a load and the next save, for attributes
    // as well as for child elements.
    EXPECT_EQ (xml->getStringAttribute ("extra"), "kept");
    EXPECT_NE (xml->getChildByName ("OTHER"), nullptr);
}

TEST (SavedState, SavesTheFixedFormWhateverSpellingTheLoadedBlockHad)
{
    struct Row
    {
        const char* what;
        const char* text;
        float threshold;
    };

    const Row rows[] {
        { "a root in lower case", R"(<obplugin ui="hi"><PARAM id="thr" value="-40"/></obplugin>)", -40.0f },
        { "no children", "<OBPLUGIN/>", -18.0f },
        { "children in other spellings", R"(<OBPLUGIN><param id="thr" value="-40"/><Param id="att" value="5"/></OBPLUGIN>)", -40.0f },
        { "children without a value", R"(<OBPLUGIN><PARAM id="thr"/><PARAM id="att"/></OBPLUGIN>)", -18.0f },
        { "two children for one parameter", R"(<OBPLUGIN><PARAM id="thr" value="-40"/><PARAM id="thr" value="-20"/></OBPLUGIN>)", -20.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const SpiedShell shell;
        // -50 is none of the expected results, so a parameter left untouched by the load would
        // show. Without a usable value in the block, thr goes to its default of -18 and does not
        // stay at -50; with two children for it, the later one wins.
        setRawValue (*shell, "thr", -50.0f);
        load (*shell, blockWithText (row.text));
        ASSERT_EQ (shell->stateLoadCount.load(), 1);
        EXPECT_NEAR (rawValues (*shell)[0], row.threshold, 1.0e-4f);

        const auto xml = xmlOf (stateOf (*shell));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "OBPLUGIN");

        const auto values = rawValues (*shell);

        for (size_t i = 0; i < values.size(); ++i)
        {
            const auto& id = shell->descriptor.paramSpecs[i].id;
            int children = 0;

            // Children are matched by id whatever their tag is, so a leftover in another spelling
            // beside the proper PARAM would raise the count to 2 and fail. The raw values and
            // paramSpecs share one order, which lets i index both.
            for (const auto* child : xml->getChildIterator())
            {
                if (child->getStringAttribute ("id") == id)
                {
                    ++children;
                    EXPECT_EQ (child->getTagName(), "PARAM") << id;
                    ASSERT_TRUE (child->hasAttribute ("value")) << id;
                    EXPECT_NEAR (child->getDoubleAttribute ("value"), values[i], 1.0e-4) << id;
                }
            }

            EXPECT_EQ (children, 1) << id;
        }
    }
}

TEST (SavedState, LoadsMarkupHiddenFromTheNestingBoundAndNestingUpToIt)
{
    // 64 levels in all: the root, a child of a kind this processor does not read, and 62 more.
    const auto deep = juce::String::repeatedString ("<X>", 63) + juce::String::repeatedString ("</X>", 63);

    // In the first text the tags inside the comment, the extra attribute, the CDATA section and
    // the processing instruction never close and are not elements. A nesting count that took them
    // for elements would come out too high.
    const juce::String texts[] {
        R"(<?xml version="1.0"?><!-- <a><a> --><OBPLUGIN ui="&lt;b&gt;" extra="<a><a>"><![CDATA[<a><a>]]><?pi <a> ?><PARAM id="thr" value="-40"/></OBPLUGIN>)",
        R"(<OBPLUGIN ui="&lt;b&gt;"><PARAM id="thr" value="-40"/>)" + deep + "</OBPLUGIN>",
    };

    for (const auto& text : texts)
    {
        const SpiedShell shell;
        load (*shell, blockWithText (text));
        EXPECT_EQ (shell->stateLoadCount.load(), 1) << text;
        EXPECT_EQ (shell->uiText, "<b>") << text;
        EXPECT_NEAR (rawValues (*shell)[0], -40.0f, 1.0e-4f) << text;
    }

    // The deep child travels on into the next save, and that save loads again.
    const SpiedShell shell;
    load (*shell, blockWithText (texts[1]));
    const auto saved = stateOf (*shell);
    // The writer shortens an element without children, so the innermost pair of the 63 comes back
    // as a single <X/>; the 62 levels around it are unchanged.
    EXPECT_TRUE (textOf (saved).contains (deep.replace ("<X></X>", "<X/>"))) << textOf (saved);

    const SpiedShell again;
    load (*again, saved);
    EXPECT_EQ (again->stateLoadCount.load(), 1);
}

TEST (SavedState, MissingAttributesEmptyTheTextKeepTheScaleAndHandTheEngineNothing)
{
    const SpiedShell shell;
    shell->setUiText ("before");
    shell->winScale = 1.5;
    load (*shell, blockWithText ("<OBPLUGIN/>"));

    EXPECT_EQ (shell->stateLoadCount.load(), 1);
    EXPECT_TRUE (shell->uiText.isEmpty());
    EXPECT_EQ (shell->winScale.load(), 1.5);
    // A count of 1 with empty text shows that the engine was called and given nothing, which the
    // empty text alone could not tell from no call at all.
    EXPECT_EQ (shell.spy().loadCount, 1);
    EXPECT_TRUE (shell.spy().loadedState.isEmpty());
}

TEST (SavedState, TakesTheScaleAsWrittenAndWritesItBackUntilTheEditorSetsOne)
{
    struct Row
    {
        const char* text;
        double scale;
    };

    // Text that is no finite number gives a scale of 0, while a negative number is taken as it
    // stands.
    const Row rows[] { { "-1", -1.0 }, { "1.25", 1.25 }, { "abc", 0.0 }, { "nan", 0.0 }, { "inf", 0.0 } };

    for (const auto& row : rows)
    {
        // A scale of its own first, so that a value the loader fails to take shows.
        const SpiedShell shell;
        shell->winScale = 1.5;
        load (*shell, blockWithText (juce::String ("<OBPLUGIN winScale=\"") + row.text + "\"/>"));
        EXPECT_EQ (shell->winScale.load(), row.scale) << row.text;

        if (row.scale <= 0.0)
        {
            // Although the scale is then not above zero, the attribute is saved with its loaded
            // spelling: "abc" comes back as "abc", not as 0.
            EXPECT_EQ (xmlOf (stateOf (*shell))->getStringAttribute ("winScale"), row.text) << row.text;
        }
    }
}

TEST (SavedState, NonFiniteValuesLoadAsTheDefault)
{
    // The last two are finite as double but exceed the largest float, about 3.4e38, so they turn
    // infinite when narrowed.
    const char* texts[] { "nan", "NaN", "inf", "-inf", "1e300", "-1e39" };

    for (const auto* text : texts)
    {
        const SpiedShell shell;
        // Moved away from its default of 0, so that a load which merely skipped the bad value
        // would leave 6 and be noticed.
        setRawValue (*shell, "out", 6.0f);
        load (*shell, blockWithText (juce::String ("<OBPLUGIN><PARAM id=\"thr\" value=\"") + text + "\"/><PARAM id=\"out\" value=\"" + text + "\"/>" + "<PARAM id=\"ratio\" value=\"" + text + "\"/><PARAM id=\"att\" value=\"" + text + "\"/></OBPLUGIN>"));

        const auto values = rawValues (*shell);
        EXPECT_EQ (shell->stateLoadCount.load(), 1) << text;
        EXPECT_FLOAT_EQ (values[0], -18.0f) << text;
        EXPECT_FLOAT_EQ (values[1], 3.0f) << text;
        EXPECT_NEAR (values[2], 10.0f, 1.0e-4f) << text;
        EXPECT_FLOAT_EQ (values[4], 0.0f) << text;

        for (const auto v : values)
            EXPECT_TRUE (std::isfinite (v)) << text;
    }
}

TEST (SavedState, RefusedBlocksChangeNothing)
{
    const SpiedShell shell;
    setRawValue (*shell, "thr", -33.0f);
    setRawValue (*shell, "bypass", 1.0f);
    shell->setUiText ("kept");
    shell->winScale = 1.5;

    const auto good = stateOf (*shell);

    // The damaged blocks carry other values than the processor now holds, so that a block taken
    // in whole or in part would show.
    setRawValue (*shell, "thr", -50.0f);
    shell->setUiText ("other");
    shell->winScale = 2.0;

    const Observed before (*shell);
    // Observed holds the processor's own load counter but not the engine's, so that one is
    // compared separately.
    const auto engineLoads = shell.spy().loadCount;

    // The same shell takes the blocks one after another, so a change made by one of them would
    // also fail the rows after it.
    for (const auto& row : refusedBlocks (good))
    {
        load (*shell, row.block);
        EXPECT_TRUE (Observed (*shell) == before) << row.what;
        EXPECT_EQ (shell.spy().loadCount, engineLoads) << row.what;
    }

    // A null pointer must be refused even though the size given with it is not zero.
    shell->setStateInformation (nullptr, 100);
    EXPECT_TRUE (Observed (*shell) == before);
}

TEST (SavedState, ReadsTheTextFromAllBytesWhenTheLengthIsTooLarge)
{
    const SpiedShell source;
    setRawValue (*source, "rel", 300.0f);
    auto block = stateOf (*source);

    // Claim more text than there is, and drop the closing zero.
    const auto length = (juce::uint32) block.getSize() + 1000;
    // The length sits in bytes 4 to 7, right after the marker. With it 1000 past the whole block's
    // size, the reader has to stop at the bytes it was really given.
    std::memcpy (static_cast<char*> (block.getData()) + 4, &length, 4);
    block.setSize (block.getSize() - 1);

    const SpiedShell fresh;
    load (*fresh, block);
    EXPECT_EQ (fresh->stateLoadCount.load(), 1);
    EXPECT_NEAR (rawValues (*fresh)[3], 300.0f, 1.0e-3f);
}

TEST (SavedState, TextThatIsNotUtf8IsRefused)
{
    // JUCE's XML parser steps over a character by the length its first byte announces: a cut-off
    // sequence would carry it past the end of the text. Text that fails JUCE's UTF-8 test counts
    // as text that does not parse. Each block is handed over in storage of exactly its size.
    struct Row
    {
        const char* what;
        std::string text;
    };

    // E2 announces three bytes but is the last one here; 80 can only continue a sequence; no valid
    // UTF-8 sequence starts with F8.
    const Row rows[] {
        { "ending on a lead byte", std::string ("<OBPLUGIN ui=\"x\"/>") + "\xE2" },
        { "a lone continuation byte", std::string ("<OBPLUGIN ui=\"") + "\x80" + "\"/>" },
        { "a lead byte above F4", std::string ("<OBPLUGIN ui=\"") + "\xF8\x80\x80\x80" + "\"/>" },
    };

    for (const auto& row : rows)
    {
        // Just the header and the text, with no closing zero, so a parser that ran on would leave
        // the vector's storage at once.
        std::vector<char> block (8 + row.text.size());
        const juce::uint32 header[] { 0x21324356, (juce::uint32) row.text.size() };
        std::memcpy (block.data(), header, 8);
        std::memcpy (block.data() + 8, row.text.data(), row.text.size());

        const SpiedShell shell;
        shell->setStateInformation (block.data(), (int) block.size());
        EXPECT_EQ (shell->stateLoadCount.load(), 0) << row.what;
        EXPECT_TRUE (shell->uiText.isEmpty()) << row.what;
    }

    // Well-formed multi-byte text loads.
    const SpiedShell shell;
    // Covers sequences of two, three and four bytes, to show that the refusal above is not aimed
    // at everything beyond ASCII.
    load (*shell, blockWithText (juce::String::fromUTF8 ("<OBPLUGIN ui=\"caf\xc3\xa9 \xe2\x80\x93 \xf0\x9f\x8e\x9b\"/>")));
    EXPECT_EQ (shell->stateLoadCount.load(), 1);
    EXPECT_EQ (shell->uiText, juce::String::fromUTF8 ("caf\xc3\xa9 \xe2\x80\x93 \xf0\x9f\x8e\x9b"));
}
} // namespace ob::test
