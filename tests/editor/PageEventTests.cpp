/*
 * Feeds page events straight into an editor and checks what they do to the parameters, the host
 * gestures, the stored ui text, the window size and the engine's messages. The tests share one
 * fixture type, built afresh for each of them: a prepared shell, an editor on it and a counter
 * that listens to the processor. Events come from JSON text, or are assembled by hand where the
 * value or id is easier to give directly. Events that must be ignored are checked by comparing
 * whole snapshots taken before and after, the others by looking at the one thing they should
 * change.
 */
#include "EditorTestSupport.h"

#include <ObShell/PageEvent.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ob::test
{
namespace
{
/** An event as the bridge delivers it: the page's object through JSON. */
juce::var event (const char* json)
{
    // Text that does not parse gives a void var and no error, so a typo in a case quietly becomes
    // a different event. The spelling of a number picks its type: 1 is an int, 1.0 a double,
    // 5000000000 a 64-bit integer.
    return juce::JSON::parse (juce::String::fromUTF8 (json));
}

/** An event whose value JSON cannot carry. */
juce::var eventWithValue (const char* t, const char* id, const juce::var& v)
{
    // The var made by the return statement takes a counted reference to this object, so nothing
    // here has to delete it.
    auto* o = new juce::DynamicObject();
    o->setProperty ("t", t);
    o->setProperty ("id", id);
    o->setProperty ("v", v);
    return o;
}

/** Everything a page event can change, for comparing before and after. */
struct Observed
{
    // One raw value for each entry of the descriptor's paramSpecs, in that order.
    std::vector<float> values;
    juce::String ui;
    juce::StringArray grabbed;
    juce::Rectangle<int> bounds;
    int gestures = 0, changes = 0, messages = 0;

    // Compares member by member and floats exactly. A NaN that reached a parameter also shows,
    // since it equals nothing, not even itself.
    bool operator== (const Observed&) const = default;
};

// The order of the members matters: the editor and the counter both refer to the shell's
// processor, so they are built after it and destroyed before it. The counter can then still remove
// itself as a listener.
struct EditorFixture : ::testing::Test
{
    TestShell shell;
    std::unique_ptr<ShellEditor> editor = std::make_unique<ShellEditor> (*shell);
    GestureCounter gestures { *shell };

    Observed observe() const
    {
        Observed o;

        for (const auto& spec : shell->descriptor.paramSpecs)
            o.values.push_back (rawValue (*shell, spec.id));

        // The ui text is copied while its lock is held; the lock lasts until the snapshot is
        // returned.
        const juce::ScopedLock lock (shell->uiLock);
        o.ui = shell->uiText;
        o.grabbed = editor->getGrabbedIds();
        o.bounds = editor->getBounds();
        // Begins and ends are added, not subtracted, so a gesture opened and closed at once still
        // shows as a difference of 2.
        o.gestures = gestures.totalBegun() + gestures.totalEnded();
        o.changes = gestures.changes();
        o.messages = (int) shell.engine().messages.size();
        return o;
    }

    // The counter uses this index on its vectors without a range check, so the id has to name a
    // real parameter.
    int indexOf (const char* id) const { return shell->indexOfParameter (id); }
};

using PageEvents = EditorFixture;
} // namespace

TEST_F (PageEvents, MalformedEventsChangeNothing)
{
    // 3 + 62 = 65 letters, one more than decoding keeps of an id.
    const auto sixtyFiveLetters = juce::String ("thr") + juce::String::repeatedString ("x", 62);
    const auto inf = std::numeric_limits<double>::infinity();

    // Besides wrong types, the list holds near misses such as "threshold" for "thr", and one
    // well-formed event that has nothing to act on: the release of a gesture that was never
    // opened. A 64-bit integer is refused for zoom, although set accepts the same number and
    // clamps it.
    const std::vector<std::pair<const char*, juce::var>> cases {
        { "an array", event (R"([{"t":"set","id":"thr","v":-30}])") },
        { "a string", juce::var ("set") },
        { "a number", juce::var (3) },
        { "no t", event (R"({"id":"thr","v":-30})") },
        { "unknown t", event (R"({"t":"sett","id":"thr","v":-30})") },
        { "t in capitals", event (R"({"t":"SET","id":"thr","v":-30})") },
        { "set with a string", event (R"({"t":"set","id":"bypass","v":"1"})") },
        { "set with an object", event (R"({"t":"set","id":"thr","v":{"x":1}})") },
        { "set without v", event (R"({"t":"set","id":"thr"})") },
        { "set of no parameter", event (R"({"t":"set","id":"threshold","v":-30})") },
        { "set without id", event (R"({"t":"set","v":-30})") },
        { "set with a 65-letter id", eventWithValue ("set", sixtyFiveLetters.toRawUTF8(), -30.0) },
        { "set not a number", eventWithValue ("set", "thr", std::numeric_limits<double>::quiet_NaN()) },
        { "set infinite", eventWithValue ("set", "thr", inf) },
        { "grab with a number", event (R"({"t":"grab","id":"att","v":1})") },
        { "grab with a string", event (R"({"t":"grab","id":"att","v":"true"})") },
        { "grab of no parameter", event (R"({"t":"grab","id":"attack","v":true})") },
        { "release of a closed gesture", event (R"({"t":"grab","id":"att","v":false})") },
        { "ui with a number", event (R"({"t":"ui","v":42})") },
        { "ui without v", event (R"({"t":"ui"})") },
        { "zoom with a bool", event (R"({"t":"zoom","v":true})") },
        { "zoom with a string", event (R"({"t":"zoom","v":"1.5"})") },
        { "zoom with a 64-bit integer", event (R"({"t":"zoom","v":5000000000})") },
        { "zoom not a number", eventWithValue ("zoom", "", std::numeric_limits<double>::quiet_NaN()) },
    };

    for (const auto& [name, e] : cases)
    {
        // Taken again for each case, so one that does change something fails alone and does not
        // drag the later ones with it.
        const auto before = observe();
        editor->onPageEvent (e);
        EXPECT_TRUE (observe() == before) << name;
    }
}

TEST_F (PageEvents, SetClampsToTheRangeAndTakesNumbersAndBools)
{
    // Values beyond a range land on its nearer end: thr runs from -60 to 0, so -100 gives -60 and
    // 5 gives 0. The bypass rows cover bool, int and double, and alternate between on and off, so
    // from the second one on an ignored event would leave the wrong value behind.
    const struct
    {
        const char* json;
        const char* id;
        float raw;
    } cases[] {
        { R"({"t":"set","id":"thr","v":-100})", "thr", -60.0f },
        { R"({"t":"set","id":"thr","v":5})", "thr", 0.0f },
        { R"({"t":"set","id":"thr","v":-24.5})", "thr", -24.5f },
        { R"({"t":"set","id":"ratio","v":1e300})", "ratio", 20.0f },
        { R"({"t":"set","id":"bypass","v":true})", "bypass", 1.0f },
        { R"({"t":"set","id":"bypass","v":false})", "bypass", 0.0f },
        { R"({"t":"set","id":"bypass","v":1})", "bypass", 1.0f },
        { R"({"t":"set","id":"bypass","v":0})", "bypass", 0.0f },
        { R"({"t":"set","id":"bypass","v":1.0})", "bypass", 1.0f },
        { R"({"t":"set","id":"att","v":5000000000})", "att", 250.0f },
    };

    for (const auto& c : cases)
    {
        editor->onPageEvent (event (c.json));
        // The tolerance is relative, 0.00006 at -60 for instance, and shrinks to nothing where 0
        // is expected.
        EXPECT_NEAR (rawValue (*shell, c.id), c.raw, std::abs (c.raw) * 1e-6f) << c.json;
    }
}

TEST_F (PageEvents, ASetOutsideAGestureGetsOneOfItsOwn)
{
    const auto thr = indexOf ("thr");

    // JUCE expects a change reported to the host to lie between a gesture's begin and end, so a
    // lone set has to bring its own pair.
    editor->onPageEvent (event (R"({"t":"set","id":"thr","v":-30})"));
    EXPECT_EQ (gestures.begun (thr), 1);
    EXPECT_EQ (gestures.ended (thr), 1);

    // Inside the page's own gesture the set adds none.
    editor->onPageEvent (event (R"({"t":"grab","id":"thr","v":true})"));
    editor->onPageEvent (event (R"({"t":"set","id":"thr","v":-31})"));
    editor->onPageEvent (event (R"({"t":"set","id":"thr","v":-32})"));
    editor->onPageEvent (event (R"({"t":"grab","id":"thr","v":false})"));
    // The lone set made 1 and the grab adds 1. Had the two sets inside the grab opened their own,
    // this would be 4.
    EXPECT_EQ (gestures.begun (thr), 2);
    EXPECT_EQ (gestures.ended (thr), 2);
    EXPECT_FLOAT_EQ (rawValue (*shell, "thr"), -32.0f);
}

TEST_F (PageEvents, RepeatedGrabsMakeOneGesture)
{
    const auto att = indexOf ("att");

    // The second grab finds the gesture already open and must not report another begin; the same
    // holds below for the second release and its end.
    for (const auto* json : { R"({"t":"grab","id":"att","v":true})", R"({"t":"grab","id":"att","v":true})" })
        editor->onPageEvent (event (json));

    EXPECT_EQ (gestures.begun (att), 1);
    EXPECT_EQ (editor->getGrabbedIds(), juce::StringArray ("att"));

    for (const auto* json : { R"({"t":"grab","id":"att","v":false})", R"({"t":"grab","id":"att","v":false})" })
        editor->onPageEvent (event (json));

    EXPECT_EQ (gestures.ended (att), 1);
    EXPECT_TRUE (editor->getGrabbedIds().isEmpty());
}

TEST_F (PageEvents, ClosingTheWindowEndsTheGesturesLeftOpen)
{
    editor->onPageEvent (event (R"({"t":"grab","id":"att","v":true})"));
    editor->onPageEvent (event (R"({"t":"grab","id":"rel","v":true})"));
    EXPECT_EQ (gestures.totalBegun(), 2);
    EXPECT_EQ (gestures.totalEnded(), 0);

    // The counter listens to the processor, which outlives the editor, so it still hears the ends
    // sent during the editor's destruction. Without them the host would go on treating both
    // parameters as held.
    editor.reset();
    EXPECT_EQ (gestures.ended (indexOf ("att")), 1);
    EXPECT_EQ (gestures.ended (indexOf ("rel")), 1);
}

TEST_F (PageEvents, UiTextIsStoredAndCut)
{
    // The value is a string that happens to contain JSON. Parsing the event removes one layer of
    // backslashes, and the inner text is stored as it is.
    editor->onPageEvent (event (R"({"t":"ui","v":"{\"slot\":\"A\"}"})"));
    EXPECT_EQ (shell->uiText, R"({"slot":"A"})");

    // Text that is too long is shortened to its limit, not refused: 9000 letters leave 8000.
    editor->onPageEvent (eventWithValue ("ui", "", juce::String::repeatedString ("u", 9000)));
    EXPECT_EQ (shell->uiText.length(), 8000);

    editor->onPageEvent (event (R"({"t":"ui","v":""})"));
    EXPECT_EQ (shell->uiText, "");
}

TEST_F (PageEvents, MessagesReachTheEngineWhateverTheirType)
{
    editor->onPageEvent (event (R"({"t":"msg","v":{"type":"set","k":"listen","v":true}})"));
    editor->onPageEvent (event (R"({"t":"msg","v":[1,2,3]})"));
    // With no v the message is still delivered, as a void var, whereas set and ui events without v
    // are ignored.
    editor->onPageEvent (event (R"({"t":"msg"})"));

    // The recording engine keeps these messages and does not pass them on to the product's engine.
    const auto& messages = shell.engine().messages;
    ASSERT_EQ (messages.size(), 3u);
    EXPECT_EQ (messages[0]["k"].toString(), "listen");
    EXPECT_TRUE (messages[1].isArray());
    EXPECT_TRUE (messages[2].isVoid());
}

TEST_F (PageEvents, ZoomResizesWithinItsBounds)
{
    const auto fit = editor->maxFitScale();
    // The page measures 900 by 560 at scale 1, so 0.75 gives 675 by 420.
    const auto sizeFor = [] (double scale)
    { return juce::Point<int> ((int) std::nearbyint (900 * scale), (int) std::nearbyint (560 * scale)); };

    // Requests are held between 0.5 and 4, and then to the scale that fits. The fit comes last, so
    // on a very small screen it wins even over the lower bound of 0.5.
    const struct
    {
        const char* json;
        double scale;
    } cases[] {
        { R"({"t":"zoom","v":10})", std::min (4.0, fit) },
        { R"({"t":"zoom","v":0.1})", std::min (0.5, fit) },
        { R"({"t":"zoom","v":1})", std::min (1.0, fit) },
        { R"({"t":"zoom","v":0.75})", std::min (0.75, fit) },
    };

    for (const auto& c : cases)
    {
        editor->onPageEvent (event (c.json));
        // The difference of the two corners is the size as a point, which leaves the window's
        // position out of the comparison.
        EXPECT_EQ (editor->getBounds().getBottomRight() - editor->getBounds().getTopLeft(), sizeFor (c.scale)) << c.json;
        // The stored scale follows the width in whole pixels, not the request: a scale of 1.2345
        // would give 1111 pixels and be stored as 1111 / 900, about 1.2344.
        EXPECT_DOUBLE_EQ (shell->winScale.load(), editor->getWidth() / 900.0) << c.json;
    }
}

TEST_F (PageEvents, ReadyMarksThePageReadyEveryTime)
{
    EXPECT_FALSE (editor->isPageReady());
    editor->onPageEvent (event (R"({"t":"ready"})"));
    // A repeated ready, here with a value it has no use for, must leave the page marked ready.
    editor->onPageEvent (event (R"({"t":"ready","v":[]})"));
    EXPECT_TRUE (editor->isPageReady());
}

TEST_F (PageEvents, DecodingKeepsTheFirst64LettersOfAnId)
{
    // Decoding shortens a long id and does not reject the event: 70 letters still come out as a
    // set, with the first 64.
    const auto longId = juce::String::repeatedString ("a", 70);
    const auto decoded = decodePageEvent (eventWithValue ("set", longId.toRawUTF8(), 1.0));
    EXPECT_EQ (decoded.kind, PageEvent::Kind::set);
    EXPECT_EQ (decoded.id, longId.substring (0, 64));
}
} // namespace ob::test
