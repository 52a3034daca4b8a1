/*
 * Gives shell tests a running JUCE environment and processors whose engine is a spy. A descriptor
 * is adjusted first, then its engine factory is swapped, so the processor builds the spy and the
 * test gets a pointer to it. The remaining helpers set and read parameters and extract text from
 * state blocks.
 */
#include "ShellTestSupport.h"

#include <Plugin.h>

namespace ob::test
{
namespace
{
/** JUCE's message manager and timers for every test of the executable. */
class JuceEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override { juceRunning = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juceRunning.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceRunning;
};

// Registered during static initialisation, before the tests run; GoogleTest takes ownership and
// deletes it.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);
} // namespace

ProductDescriptor spiedDescriptor (SpyEngine*& slot, const std::function<void (ProductDescriptor&)>& adjust)
{
    auto descriptor = ruva::makeProductDescriptor();

    if (adjust != nullptr)
        adjust (descriptor);

    // Counted after adjust, so the spy matches any specs it added or removed.
    const auto count = (int) descriptor.paramSpecs.size();
    // Holds slot by reference, so slot must outlive the factory; each call overwrites it with the
    // newest engine.
    descriptor.engineFactory = [&slot, count]
    {
        auto engine = std::make_unique<SpyEngine> (count);
        slot = engine.get();
        return std::unique_ptr<Engine> (std::move (engine));
    };

    return descriptor;
}

SpiedShell::SpiedShell (std::function<void (ProductDescriptor&)> adjust)
{
    processor = std::make_unique<ShellProcessor> ([this, adjust]
                                                  { return spiedDescriptor (spyEngine, adjust); });
}

void setRawValue (ShellProcessor& shell, const juce::String& id, float value)
{
    auto* parameter = shell.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

std::vector<float> rawValues (ShellProcessor& shell)
{
    std::vector<float> values;

    for (const auto& spec : shell.descriptor.paramSpecs)
        values.push_back (shell.valueTreeState.getRawParameterValue (spec.id)->load());

    return values;
}

juce::String textOf (const juce::MemoryBlock& block)
{
    // Eight leading bytes and one trailing byte surround the text: a 20-byte block yields 11
    // bytes.
    if (block.getSize() < 9)
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}
} // namespace ob::test
