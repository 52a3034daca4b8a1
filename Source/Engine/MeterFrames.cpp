/*
 * Moves meter readings out of a ring of atomic slots into a property object for the caller, and
 * takes the listen switch in from messages. Each publish resumes where the last one stopped, so
 * calls share readCounter and must not overlap.
 */
#include "RuvaEngine.h"

namespace ruva
{
void Engine::publish (juce::DynamicObject& out)
{
    // Reading and zeroing in one step loses no block counted in between; live means blocks arrived
    // since the previous call.
    out.setProperty ("live", blockCounter.exchange (0) > 0);
    out.setProperty ("sr", fs.load());

    // Acquire keeps the relaxed slot reads below from moving ahead of this load.
    const auto w = writeCounter.load (std::memory_order_acquire);
    // The counters only grow and may wrap: their difference is what counts. A reader that fell
    // behind takes only the newest frames.
    if (w - readCounter > maxPublishedFrames)
        readCounter = w - maxPublishedFrames;

    // Read once, so all frames of this batch carry the same latency and load.
    const auto latencyNow = currentLatency.load();
    const auto loadNow = (double) load.load();
    juce::Array<juce::var> frames;
    while (readCounter != w)
    {
        const auto& slot = meterRing[readCounter % meterRingSize];
        auto frame = std::make_unique<juce::DynamicObject>();
        frame->setProperty ("type", "meter");
        frame->setProperty ("inPk", (double) slot.inPk.load (std::memory_order_relaxed));
        frame->setProperty ("outPk", (double) slot.outPk.load (std::memory_order_relaxed));
        frame->setProperty ("gr", (double) slot.gr.load (std::memory_order_relaxed));
        frame->setProperty ("span", (int) slot.span.load (std::memory_order_relaxed));
        frame->setProperty ("latency", latencyNow);
        frame->setProperty ("load", loadNow);
        frame->setProperty ("overruns", 0);
        // The var takes over the reference-counted object, hence the release.
        frames.add (juce::var (frame.release()));
        ++readCounter;
    }
    // With no new frames, post is not set at all.
    if (! frames.isEmpty())
        out.setProperty ("post", frames);
}

void Engine::onMessage (const juce::var& payload)
{
    if (payload.getProperty ("type", {}).toString() != "set")
        return;
    if (payload.getProperty ("k", {}).toString() != "listen")
        return;
    // A missing v gives a void var, which converts to false and turns listening off.
    listenFlag.store ((bool) payload.getProperty ("v", {}));
}
} // namespace ruva
