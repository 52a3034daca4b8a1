#pragma once

#include <juce_core/juce_core.h>

namespace ob::test
{
/** A saved-state block in the processor's own form (magic, length, text, a zero byte) around
    any XML text, well formed or not. */
inline juce::MemoryBlock blockWithText (const juce::String& xmlText)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) xmlText.getNumBytesAsUTF8());
    out << xmlText;
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace ob::test
