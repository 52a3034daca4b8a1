#pragma once

#include "ParamSpec.h"

#include <juce_core/juce_core.h>

namespace ob
{
class ShellProcessor;

/** The state message the page receives under "obState", about thirty times a second. */

/** A raw parameter value as the page receives it: a bool for a toggle (above 0.5), an int for a
    choice (rounded, halves to even), the float itself for a continuous parameter. */
juce::var pageValueOf (ParamKind kind, float raw);

/** The message, keys in this order: "p", "x", "peak", "rms", "clip", "bpm", "playing", "ppq",
    "hasPos" and, with includeUi, "ui", "sr", "standalone". Takes the processor's peak (leaving 0)
    and the engine's unsent meter frames. Message thread. */
juce::DynamicObject::Ptr makeStateMessage (ShellProcessor& processor, double clip, bool includeUi);
} // namespace ob
