#pragma once

#include <ObShell/ShellProcessor.h>
#include <support/SpyEngine.h>
#include <support/StateBlock.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

namespace ob::test
{
/** A processor over a descriptor of the caller's, with a spy engine that stays reachable. */
struct SpiedShell
{
    explicit SpiedShell (std::function<void (ProductDescriptor&)> adjust = {});

    SpyEngine& spy() const { return *spyEngine; }
    ShellProcessor& operator*() const { return *processor; }
    ShellProcessor* operator->() const { return processor.get(); }

    SpyEngine* spyEngine = nullptr;
    std::unique_ptr<ShellProcessor> processor;
};

/** The product's descriptor with the engine replaced by a spy that reports itself to slot. */
ProductDescriptor spiedDescriptor (SpyEngine*& slot, const std::function<void (ProductDescriptor&)>& adjust);

/** A play head that reports what it holds. */
class PlayHeadStub final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    juce::Optional<PositionInfo> position;
};

/** Sets a host parameter to a value in its own unit, as the host would. */
void setRawValue (ShellProcessor& shell, const juce::String& id, float value);

/** The raw values of the six parameters, in the descriptor's order. */
std::vector<float> rawValues (ShellProcessor& shell);

/** The XML text inside a block. */
juce::String textOf (const juce::MemoryBlock& block);
} // namespace ob::test
