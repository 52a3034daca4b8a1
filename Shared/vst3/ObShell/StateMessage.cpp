/*
 * Gathers what the page shows into one dynamic object: parameter values converted by kind, the
 * engine's own data, the meters and the transport, and on request the UI text with two facts about
 * the session. Each atomic is read on its own, so tempo, position and play state in one message
 * may stem from different audio blocks.
 */
#include "StateMessage.h"

#include "ShellProcessor.h"

#include <cmath>

namespace ob
{
juce::var pageValueOf (ParamKind kind, float raw)
{
    switch (kind)
    {
        case ParamKind::toggle:
            return raw > 0.5f;
        case ParamKind::choice:
            // With the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
            return (int) std::nearbyint (raw);
        case ParamKind::continuous:
            break;
    }

    return (double) raw;
}

juce::DynamicObject::Ptr makeStateMessage (ShellProcessor& processor, double clip, bool includeUi)
{
    const auto& specs = processor.descriptor.paramSpecs;

    juce::DynamicObject::Ptr message = new juce::DynamicObject();
    juce::DynamicObject::Ptr params = new juce::DynamicObject();
    juce::DynamicObject::Ptr engineData = new juce::DynamicObject();

    std::vector<float> values (specs.size());
    processor.readParameterValues (values.data());

    for (size_t i = 0; i < specs.size(); ++i)
        params->setProperty (specs[i].id, pageValueOf (specs[i].kind, values[i]));

    processor.engine->publish (*engineData);

    message->setProperty ("p", params.get());
    message->setProperty ("x", engineData.get());
    // Read and reset in one atomic step: a separate load and store could wipe out a peak raised
    // between them.
    message->setProperty ("peak", (double) processor.peakLevel.exchange (0.0f));
    message->setProperty ("rms", (double) processor.rmsLevel.load());
    message->setProperty ("clip", clip);
    message->setProperty ("bpm", (double) processor.hostBpm.load());
    message->setProperty ("playing", processor.hostPlaying.load());
    message->setProperty ("ppq", processor.hostPpq.load());
    message->setProperty ("hasPos", processor.hostHasPosition.load());

    if (includeUi)
    {
        juce::String ui;
        {
            // Held for the copy alone; the message is filled after the lock is released.
            const juce::ScopedLock lock (processor.uiLock);
            ui = processor.uiText;
        }

        message->setProperty ("ui", ui);
        message->setProperty ("sr", processor.getSampleRate());
        message->setProperty ("standalone", processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone);
    }

    return message;
}
} // namespace ob
