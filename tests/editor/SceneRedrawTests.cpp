#include "EditorTestSupport.h"

#include <ObShell/ResourceProvider.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

namespace ob::test
{
namespace
{
constexpr int waitMs = 20000;

/** Run in each page before its own scripts: animation frames wait for the test's clock, the
    program's side of the bridge is the test's, and __frames runs display frames and lists the
    canvas's size and a hash of its pixels after each. */
constexpr auto clockAndBridge = R"js(
(function () {
    var now = 0, queue = [], listeners = {};
    performance.now = function () { return now; };
    window.requestAnimationFrame = function (cb) { queue.push(cb); return queue.length; };
    window.cancelAnimationFrame = function () {};
    window.__JUCE__ = { backend: {
        emitEvent: function () {},
        addEventListener: function (id, fn) { (listeners[id] = listeners[id] || []).push(fn); },
        removeEventListener: function () {}
    } };
    function program(d) {
        (listeners.obState || []).forEach(function (fn) { fn(d); });
    }
    function canvasHash() {
        var c = document.getElementById('scene');
        var words = new Uint32Array(c.getContext('2d').getImageData(0, 0, c.width, c.height).data.buffer);
        var h = 2166136261;
        for (var j = 0; j < words.length; j++) h = Math.imul(h ^ words[j], 16777619) >>> 0;
        return c.width + 'x' + c.height + ':' + h;
    }
    window.__program = program;
    // The program's state messages come 30 times a second, on every second frame.
    window.__frames = function (count, x) {
        var seen = [];
        for (var i = 0; i < count; i++) {
            if (i % 2 === 0) program({ x: x });
            now += 1000 / 60;
            var due = queue;
            queue = [];
            due.forEach(function (cb) { cb(now); });
            seen.push(canvasHash());
        }
        return seen.join(' ');
    };
})();
)js";

constexpr auto drawWhole = R"js(
document.addEventListener('DOMContentLoaded', function () { document.getElementById('scene').dataset.redraw = 'whole'; });
)js";

/** The product's page in a browser view of its own, served from the embedded files. */
struct ScenePage
{
    ScenePage (const ResourceTable& table, bool whole)
    {
        auto options = juce::WebBrowserComponent::Options()
                           .withNativeIntegrationEnabled()
                           .withUserScript (clockAndBridge)
                           .withResourceProvider ([&table] (const juce::String& path)
                                                  { return provideResource (table, path); });

        browser = std::make_unique<juce::WebBrowserComponent> (whole ? options.withUserScript (drawWhole) : options);
    }

    /** The script's result as text, once the page has answered; nothing when it never does. */
    std::optional<juce::String> evaluate (const juce::String& script) const
    {
        // Shared with the callback, which may still come after a timeout.
        struct Answer
        {
            std::optional<juce::String> text;
            bool done = false;
        };
        const auto answer = std::make_shared<Answer>();

        browser->evaluateJavascript (script, [answer] (juce::WebBrowserComponent::EvaluationResult result)
                                     {
                                         if (const auto* value = result.getResult())
                                             answer->text = value->toString();
                                         answer->done = true; });

        if (! runUntil ([&answer]
                        { return answer->done; },
                        waitMs))
            return std::nullopt;

        return answer->text;
    }

    std::unique_ptr<juce::WebBrowserComponent> browser;
};

juce::String meterFrames (double inDb, double gr)
{
    const auto amp = [] (double db)
    { return juce::String (std::pow (10.0, db / 20.0), 9); };
    const auto meter = "{type:'meter',inPk:" + amp (inDb) + ",outPk:" + amp (inDb + gr) + ",gr:" + juce::String (gr) + "}";
    return "{live:true,post:[" + meter + "," + meter + "]}";
}

struct Step
{
    const char* name;
    double seconds;
    juce::String x;
    const char* before = nullptr;
    int width = 0, height = 0;
};
} // namespace

/** The scene's shortcuts (mending only what changed, keeping the glacier while it holds still)
    in the browser engine the plug-in's window uses, against the same scene drawn whole on every
    frame: two views driven through one script with the same clock show the same canvas pixels
    on every frame. */
TEST (SceneInBrowserView, ShowsOnEveryFrameThePixelsOfTheWholeDrawing)
{
    const TestShell shell;
    const auto& table = shell->descriptor.resources;
    ScenePage fast (table, false), whole (table, true);

    juce::Component holder;
    holder.setBounds (0, 0, 1920, 700);
    holder.addAndMakeVisible (*fast.browser);
    holder.addAndMakeVisible (*whole.browser);
    const auto place = [&] (int width, int height)
    {
        fast.browser->setBounds (0, 0, width, height);
        whole.browser->setBounds (width, 0, width, height);
    };
    place (900, 560);
    holder.addToDesktop (0);
    holder.setVisible (true);

    for (auto* page : { &fast, &whole })
        page->browser->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());

    // Both draw their texts in the loaded fonts from the first frame.
    const auto ready = [] (const ScenePage& page)
    {
        page.evaluate ("Promise.all(['600 8.5px Montserrat', '300 19px Montserrat'].map(function (f) { return document.fonts.load(f); })); 0");
        return page.evaluate ("typeof window.__frames === 'function' && document.fonts.status === 'loaded' && document.getElementById('scene').width > 0 ? 'yes' : 'no'")
               == juce::String ("yes");
    };

    for (auto* page : { &fast, &whole })
        ASSERT_TRUE (runUntil ([&]
                               {
                                   if (ready (*page))
                                       return true;
                                   pumpMessages (100);
                                   return false; },
                               waitMs))
            << "the page never finished loading";

    EXPECT_EQ (fast.evaluate ("String(document.getElementById('scene').dataset.redraw)"), juce::String ("undefined"));

    const auto silence = juce::String ("{live:false,post:[]}");
    const std::vector<Step> steps {
        { "silence after load, over three slot boundaries", 1.2, silence },
        { "a burst of sound", 0.5, meterFrames (-8, -3) },
        { "heavy compression held", 1.6, meterFrames (-4, -20) },
        { "bypass on", 1.0, meterFrames (-4, -20), "window.__program({ p: { bypass: true } }); 0" },
        { "bypass off", 0.4, meterFrames (-4, -20), "window.__program({ p: { bypass: false } }); 0" },
        { "the sound stopping, the reduction falling back", 1.5, silence },
        { "still, a slot boundary while silent", 1.0, silence },
        // The bridge scales the face to the larger window, so that the canvas takes a zoom too.
        { "a resize", 0.8, meterFrames (-10, -6), nullptr, 960, 600 },
        { "silence at the new size", 0.8, silence },
    };

    int compared = 0;
    juce::StringArray sizes;

    for (const auto& step : steps)
    {
        if (step.width > 0)
        {
            place (step.width, step.height);
            const auto width = juce::String (step.width);

            for (auto* page : { &fast, &whole })
                ASSERT_TRUE (runUntil ([&]
                                       { return page->evaluate ("String(document.documentElement.clientWidth)") == width; },
                                       waitMs))
                    << step.name << ": the page never took the new size";

            // The resize event lays the scene out; let both pages handle it before the frames.
            pumpMessages (300);
        }

        if (step.before != nullptr)
            for (auto* page : { &fast, &whole })
                page->evaluate (step.before);

        const auto frames = juce::roundToInt (step.seconds * 60);
        const auto script = "window.__frames(" + juce::String (frames) + ", " + step.x + ")";
        const auto a = fast.evaluate (script), b = whole.evaluate (script);
        ASSERT_TRUE (a.has_value() && b.has_value()) << step.name << ": a page did not answer";

        const auto shortcut = juce::StringArray::fromTokens (*a, " ", ""), drawn = juce::StringArray::fromTokens (*b, " ", "");
        ASSERT_EQ (shortcut.size(), frames) << step.name;
        ASSERT_EQ (drawn.size(), frames) << step.name;

        for (int i = 0; i < frames; ++i)
        {
            ASSERT_EQ (shortcut[i], drawn[i]) << step.name << ", frame " << i + 1 << ": the canvases differ";
            sizes.addIfNotAlreadyThere (shortcut[i].upToFirstOccurrenceOf (":", false, false));
            ++compared;
        }
    }

    // Two layouts: the first and the resize.
    EXPECT_EQ (sizes.size(), 2) << sizes.joinIntoString (", ");
    EXPECT_GT (compared, 450);
}
} // namespace ob::test
