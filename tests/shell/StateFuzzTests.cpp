#include "ShellTestSupport.h"

#include <cmath>
#include <functional>
#include <string>

namespace ob::test
{
namespace
{
/** The processor's observable state: what a refused block must leave exactly as it was. */
struct Snapshot
{
    explicit Snapshot (ShellProcessor& shell)
        : values (rawValues (shell)), ui (shell.uiText), scale (shell.winScale.load()), loads (shell.stateLoadCount.load())
    {
    }

    bool sameAs (const Snapshot& other) const
    {
        // Values compare bitwise-equal or both NaN (a NaN never equals itself).
        for (size_t i = 0; i < values.size(); ++i)
            if (! (values[i] == other.values[i] || (std::isnan (values[i]) && std::isnan (other.values[i]))))
                return false;

        return ui == other.ui && (scale == other.scale || (std::isnan (scale) && std::isnan (other.scale))) && loads == other.loads;
    }

    std::vector<float> values;
    juce::String ui;
    double scale;
    int loads;
};

/** A sane state after any accepted block: the engine can only ever see finite, in-range values. */
void expectUsable (ShellProcessor& shell, const char* what, int round)
{
    std::vector<float> vector (shell.descriptor.paramSpecs.size());
    shell.readParameterValues (vector.data());

    for (size_t i = 0; i < vector.size(); ++i)
    {
        const auto& spec = shell.descriptor.paramSpecs[i];
        EXPECT_TRUE (std::isfinite (vector[i]) && vector[i] >= spec.minValue && vector[i] <= spec.maxValue)
            << what << " round " << round << ": " << spec.id << " = " << vector[i];
    }

    EXPECT_LE (shell.uiText.length(), ShellProcessor::maxUiTextLength) << what << " round " << round;
}

juce::MemoryBlock seedBlock()
{
    ShellProcessor source;
    setRawValue (source, "thr", -24.0f);
    setRawValue (source, "bypass", 1.0f);
    source.setUiText ("seed <text> & \"quotes\"");
    source.winScale = 1.5;

    juce::MemoryBlock block;
    source.getStateInformation (block);
    return block;
}

/** One random change of a block: flip, overwrite, insert, delete, truncate or splice bytes. */
void mutate (std::vector<unsigned char>& bytes, juce::Random& random)
{
    const auto size = (int) bytes.size();

    switch (random.nextInt (7))
    {
        case 0:
            if (size > 0)
                bytes[(size_t) random.nextInt (size)] ^= (unsigned char) (1 << random.nextInt (8));
            break;
        case 1:
            if (size > 0)
                bytes[(size_t) random.nextInt (size)] = (unsigned char) random.nextInt (256);
            break;
        case 2:
            bytes.insert (bytes.begin() + random.nextInt (size + 1), (unsigned char) random.nextInt (256));
            break;
        case 3:
            if (size > 0)
                bytes.erase (bytes.begin() + random.nextInt (size));
            break;
        case 4:
            bytes.resize ((size_t) random.nextInt (size + 1));
            break;
        case 5:
        {
            // Text that XML and the value readers treat specially.
            const char* pieces[] { "nan", "inf", "-1e39", "<", ">", "&amp;", "&#0;", "\"", "<PARAM id=\"thr\" value=\"nan\"/>", "\xE2", "\xF4\x8F", "]]>", "<!--", "<?", "OBPLUGIN" };
            const juce::String piece (pieces[random.nextInt ((int) std::size (pieces))]);
            const auto at = random.nextInt (size + 1);
            bytes.insert (bytes.begin() + at, piece.toRawUTF8(), piece.toRawUTF8() + piece.getNumBytesAsUTF8());
            break;
        }
        default:
            if (size >= 8)
            {
                // A length field that lies.
                const juce::uint32 lengths[] { 0, 1, 0x7fffffff, 0x80000000, 0xffffffff, (juce::uint32) size, (juce::uint32) random.nextInt (size + 16) };
                const auto length = lengths[random.nextInt ((int) std::size (lengths))];
                std::memcpy (bytes.data() + 4, &length, 4);
            }
            break;
    }
}

void feed (ShellProcessor& shell, const std::vector<unsigned char>& bytes, const char* what, int round)
{
    const Snapshot before (shell);

    // An exactly sized copy, so that a read past the end shows under the address sanitizer.
    const auto copy = std::make_unique<unsigned char[]> (bytes.size() + (bytes.empty() ? 1 : 0));
    if (! bytes.empty())
        std::memcpy (copy.get(), bytes.data(), bytes.size());
    shell.setStateInformation (copy.get(), (int) bytes.size());

    const Snapshot after (shell);

    if (after.loads == before.loads)
        EXPECT_TRUE (after.sameAs (before)) << what << " round " << round << ": a refused block changed something";
    else
    {
        EXPECT_EQ (after.loads, before.loads + 1) << what << " round " << round;
        expectUsable (shell, what, round);
    }
}

/** Runs body on a thread with a 1 MB stack, the usual stack of a Windows thread (a host may load
    state on any of its threads), and waits for it to end. */
void onOneMegabyteStack (const std::function<void()>& body)
{
    struct BodyThread final : juce::Thread
    {
        explicit BodyThread (const std::function<void()>& b) : juce::Thread ("1 MB stack", 1 << 20), body (b) {}
        void run() override { body(); }
        const std::function<void()>& body;
    };

    BodyThread thread (body);
    ASSERT_TRUE (thread.startThread());
    thread.waitForThreadToExit (-1);
}

/** Moves the state away from a block just loaded, so that a later refused block that is taken
    in whole or in part shows as a change. */
void moveAway (ShellProcessor& shell, int round)
{
    setRawValue (shell, "thr", -51.0f);
    setRawValue (shell, "bypass", 0.0f);
    shell.setUiText ("changed after round " + juce::String (round));
    shell.winScale = 2.0;
}
} // namespace

TEST (StateFuzz, MutatedBlocksEitherLoadOrChangeNothing)
{
    const auto seed = seedBlock();
    const auto* seedBytes = static_cast<const unsigned char*> (seed.getData());
    const std::vector<unsigned char> original (seedBytes, seedBytes + seed.getSize());

    ShellProcessor shell;
    juce::Random random (1234);
    int loaded = 0;

    onOneMegabyteStack ([&]
                        {
        for (int round = 0; round < 4000; ++round)
        {
            auto bytes = original;
            const auto changes = 1 + random.nextInt (6);

            for (int c = 0; c < changes; ++c)
                mutate (bytes, random);

            const auto loadsBefore = shell.stateLoadCount.load();
            feed (shell, bytes, "mutated", round);

            if (shell.stateLoadCount.load() != loadsBefore)
            {
                ++loaded;
                moveAway (shell, round);
            }
        } });

    // Both outcomes must have been exercised for the test to mean anything.
    EXPECT_GT (loaded, 100);
    EXPECT_LT (loaded, 4000);
}

TEST (StateFuzz, RandomBlocksEitherLoadOrChangeNothing)
{
    ShellProcessor shell;
    setRawValue (shell, "rel", 333.0f);
    juce::Random random (99);

    onOneMegabyteStack ([&]
                        {
        for (int round = 0; round < 4000; ++round)
        {
            std::vector<unsigned char> bytes ((size_t) random.nextInt (96));

            for (auto& b : bytes)
                b = (unsigned char) random.nextInt (256);

            // Half of them start like a real block, so the later tests are reached too.
            if (bytes.size() >= 8 && round % 2 == 0)
            {
                const unsigned char magic[] { 0x56, 0x43, 0x32, 0x21 };
                std::memcpy (bytes.data(), magic, 4);
                const auto length = (juce::uint32) (bytes.size() - 8);
                std::memcpy (bytes.data() + 4, &length, 4);
            }

            const auto loadsBefore = shell.stateLoadCount.load();
            feed (shell, bytes, "random", round);

            if (shell.stateLoadCount.load() != loadsBefore)
                moveAway (shell, round);
        } });
}

TEST (StateFuzz, EveryBlockTheProcessorWritesLoadsAgain)
{
    // The checks before parsing must let through whatever the writer makes of any text.
    juce::Random random (7);
    const std::string markup = "<>&\"';#[]!?-/=";

    for (int round = 0; round < 300; ++round)
    {
        juce::String text;

        for (int i = random.nextInt (40); --i >= 0;)
        {
            const auto pick = random.nextInt (4);
            const auto c = pick == 0   ? 1 + random.nextInt (127)
                           : pick == 1 ? (int) markup[(size_t) random.nextInt ((int) markup.size())]
                           : pick == 2 ? 0x80 + random.nextInt (0xD800 - 0x80)
                                       : 0xE000 + random.nextInt (0x110000 - 0xE000);
            text += juce::String::charToString ((juce::juce_wchar) c);
        }

        ShellProcessor source;
        source.setUiText (text);
        juce::MemoryBlock block;
        source.getStateInformation (block);

        ShellProcessor loaded;
        loaded.setStateInformation (block.getData(), (int) block.getSize());
        ASSERT_EQ (loaded.stateLoadCount.load(), 1) << "round " << round << ": " << textOf (block);
        EXPECT_EQ (loaded.uiText, source.uiText) << "round " << round;
    }
}

TEST (StateFuzz, DeeplyNestedAndHugeBlocksAreSurvived)
{
    ShellProcessor shell;

    // Far deeper than any parser, value tree or writer that recurses per level survives on a
    // 1 MB stack, bare and inside the root; then nesting hidden where the parser reads it, in the
    // content of an entity of a document type, and an entity that expands into itself.
    const auto nested = [] (int depth)
    { return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth); };

    const auto wide = "<OBPLUGIN>" + juce::String::repeatedString ("<PARAM id=\"thr\" value=\"-30\"/>", 20000) + "</OBPLUGIN>";
    const auto longUi = "<OBPLUGIN ui=\"" + juce::String::repeatedString ("x", 100000) + "\"/>";
    const auto entity = "<!DOCTYPE OBPLUGIN [<!ENTITY e \"" + juce::String::repeatedString ("&lt;a&gt;", 5000) + "\">]><OBPLUGIN>&e;</OBPLUGIN>";
    const juce::String selfEntity = "<!DOCTYPE OBPLUGIN [<!ENTITY e \"&e;\">]><OBPLUGIN ui=\"&e;\"/>";

    const juce::String texts[] {
        nested (5000),
        nested (200000),
        "<OBPLUGIN>" + nested (5000) + "</OBPLUGIN>",
        "<OBPLUGIN ui=\"x\">" + juce::String::repeatedString ("<a>", 200000),
        wide,
        longUi,
        entity,
        selfEntity,
    };

    onOneMegabyteStack ([&]
                        {
        for (const auto& text : texts)
        {
            const auto block = blockWithText (text);
            const auto* p = static_cast<const unsigned char*> (block.getData());
            feed (shell, std::vector<unsigned char> (p, p + block.getSize()), "large", 0);
        } });

    EXPECT_EQ (shell.uiText.length(), ShellProcessor::maxUiTextLength);
}
} // namespace ob::test
