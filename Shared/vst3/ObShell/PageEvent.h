#pragma once

#include <juce_core/juce_core.h>

namespace ob
{
/** One event from the page under "ob", decoded: its kind, with the value checked against the
    types that kind takes. Anything malformed decodes as PageEvent::Kind::ignored. */
struct PageEvent
{
    enum class Kind
    {
        ignored,
        ready,
        set,
        grab,
        ui,
        msg,
        zoom
    };

    Kind kind = Kind::ignored;
    juce::String id; // at most 64 characters
    juce::var value; // the event's "v", as the bridge delivered it

    static constexpr int maxIdLength = 64;

    /** The number a "set" carries: 1 or 0 for a bool, the number itself otherwise. */
    double setValue() const;
};

PageEvent decodePageEvent (const juce::var& event);
} // namespace ob
