// Renders a raw input file through the C++ engine, as the script compressor's tests and the
// script benchmark need it: script_render_reference plan.json
//
// The plan (JSON): "rate", "channels" (1 or 2), "block" (samples per process call), "input" and
// "output" (raw little-endian 32-bit floats, interleaved), optional "meters" (a JSON file that
// receives every published meter frame, each with the block it was published after), optional
// "repeat" (render the whole input that many times and print the engine's cost per sample frame
// in nanoseconds) and "events": [{ "at": sample, "params": [16 values] }, { "at": sample,
// "host": [6 values] } or { "at": sample, "listen": bool }], each taken before the block that
// starts at or after its sample. "host" holds the six host parameters' values as the page sends
// them (threshold, ratio, attack, release, output, bypass): each is set on the product's own host
// parameter as the editor sets a value from the page, read back as the processor reads its
// parameters and mapped onto the engine's sixteen by the edition's map, so that the engine gets
// what the plug-in's engine would.

#include <Engine/RuvaEngine.h>
#include <ObShell/ShellProcessor.h>
#include <RuvaVesk.h>

#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
int fail (const juce::String& message)
{
    std::fprintf (stderr, "script_render_reference: %s\n", message.toRawUTF8());
    return 1;
}

struct Event
{
    juce::int64 at = 0;
    bool hasParams = false;
    std::array<float, 16> params {};
    bool hasHost = false;
    std::array<double, 6> host {};
    bool hasListen = false;
    bool listen = false;
};

std::vector<Event> eventsOf (const juce::var& list)
{
    std::vector<Event> events;
    if (const auto* items = list.getArray())
    {
        for (const auto& item : *items)
        {
            Event e;
            e.at = (juce::int64) item.getProperty ("at", 0);
            if (const auto* values = item.getProperty ("params", {}).getArray(); values != nullptr && values->size() == 16)
            {
                e.hasParams = true;
                for (int k = 0; k < 16; ++k)
                    e.params[(size_t) k] = (float) (double) (*values)[k];
            }
            if (const auto* values = item.getProperty ("host", {}).getArray(); values != nullptr && values->size() == 6)
            {
                e.hasHost = true;
                for (int k = 0; k < 6; ++k)
                    e.host[(size_t) k] = (double) (*values)[k];
            }
            if (item.hasProperty ("listen"))
            {
                e.hasListen = true;
                e.listen = (bool) item.getProperty ("listen", false);
            }
            events.push_back (e);
        }
    }
    return events;
}

/** The engine vector for six page values, through the product's host parameters: each clamped as
    a 32-bit float to its parameter's range and set through its proportion, as the editor does. */
std::array<float, 16> throughTheShell (ob::ShellProcessor& processor, const ob::ParamMap& map, const std::array<double, 6>& values)
{
    const auto& specs = processor.descriptor.paramSpecs;
    for (size_t k = 0; k < values.size(); ++k)
    {
        const auto& spec = specs[k];
        auto* parameter = processor.valueTreeState.getParameter (spec.id);
        auto f = (float) values[k];
        f = spec.minValue > f ? spec.minValue : std::min (spec.maxValue, f);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (f));
    }
    std::vector<float> host (specs.size());
    processor.readParameterValues (host.data());
    std::array<float, 16> params {};
    map.apply (host.data(), params.data());
    return params;
}

juce::var listenMessage (bool on)
{
    auto message = std::make_unique<juce::DynamicObject>();
    message->setProperty ("type", "set");
    message->setProperty ("k", "listen");
    message->setProperty ("v", on);
    return juce::var (message.release());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return fail ("usage: script_render_reference plan.json");

    const auto plan = juce::JSON::parse (juce::File (juce::String (argv[1])));
    const auto rate = (double) plan.getProperty ("rate", 48000.0);
    const auto channels = (int) plan.getProperty ("channels", 2);
    const auto block = (int) plan.getProperty ("block", 128);
    const auto repeat = (int) plan.getProperty ("repeat", 0);
    const auto events = eventsOf (plan.getProperty ("events", {}));
    if (channels < 1 || channels > 2 || block < 1)
        return fail ("bad plan");

    juce::MemoryBlock raw;
    if (! juce::File (plan.getProperty ("input", "").toString()).loadFileAsData (raw))
        return fail ("cannot read the input");
    const auto frames = (int) (raw.getSize() / sizeof (float) / (size_t) channels);
    const auto* in = static_cast<const float*> (raw.getData());
    std::vector<float> out ((size_t) frames * (size_t) channels);

    // The processor is here for its host parameters alone: it is never prepared and renders nothing.
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    ob::ShellProcessor processor;
    const auto map = ruva::makeVeskParamMap();

    ruva::Engine engine;
    engine.prepare (rate, block, channels);
    std::array<float, 16> params {};
    juce::AudioBuffer<float> buffer (channels, block);
    juce::Array<juce::var> meters;
    size_t next = 0;
    double busySeconds = 0.0;

    const auto passes = repeat > 0 ? repeat : 1;
    for (int pass = 0; pass < passes; ++pass)
    {
        for (int pos = 0; pos < frames; pos += block)
        {
            const auto n = std::min (block, frames - pos);
            while (pass == 0 && next < events.size() && events[next].at <= pos)
            {
                const auto& e = events[next++];
                if (e.hasParams)
                    params = e.params;
                if (e.hasHost)
                    params = throughTheShell (processor, map, e.host);
                if (e.hasListen)
                    engine.onMessage (listenMessage (e.listen));
            }
            buffer.setSize (channels, n, false, false, true);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, in[(size_t) (pos + i) * (size_t) channels + (size_t) c]);

            const auto t0 = std::chrono::steady_clock::now();
            engine.process (buffer, params.data(), nullptr);
            busySeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();

            if (pass > 0)
                continue;
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    out[(size_t) (pos + i) * (size_t) channels + (size_t) c] = buffer.getSample (c, i);
            juce::DynamicObject data;
            engine.publish (data);
            if (const auto* post = data.getProperty ("post").getArray())
            {
                for (const auto& frame : *post)
                {
                    frame.getDynamicObject()->setProperty ("after", pos + n);
                    meters.add (frame);
                }
            }
        }
    }

    if (! juce::File (plan.getProperty ("output", "").toString()).replaceWithData (out.data(), out.size() * sizeof (float)))
        return fail ("cannot write the output");
    if (const auto metersFile = plan.getProperty ("meters", "").toString(); metersFile.isNotEmpty())
        if (! juce::File (metersFile).replaceWithText (juce::JSON::toString (juce::var (meters), true)))
            return fail ("cannot write the meters");
    if (repeat > 0)
        std::printf ("%.3f\n", busySeconds * 1e9 / ((double) frames * passes));
    return 0;
}
