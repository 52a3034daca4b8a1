#include "EditorTestSupport.h"

#include <Plugin.h>

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

extern "C" int juce_gtkWebkitMain (int argc, const char* const* argv);

namespace ob::test
{
TestShell::TestShell (std::function<void (ProductDescriptor&)> adjust)
{
    processor = std::make_unique<ShellProcessor> ([adjust]
                                                  {
        auto descriptor = ruva::makeProductDescriptor();
        descriptor.engineFactory = []
        { return std::make_unique<MessageRecordingEngine> (ruva::makeEngine()); };

        if (adjust != nullptr)
            adjust (descriptor);

        return descriptor; });

    // As a wrapper prepares it: the rate first, then the call.
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    processor->prepareToPlay (48000.0, 512);
}

GestureCounter::GestureCounter (juce::AudioProcessor& p)
    : processor (p),
      begins ((size_t) p.getParameters().size()),
      ends ((size_t) p.getParameters().size())
{
    processor.addListener (this);
}

GestureCounter::~GestureCounter()
{
    processor.removeListener (this);
}

int GestureCounter::totalBegun() const
{
    return std::accumulate (begins.begin(), begins.end(), 0);
}

int GestureCounter::totalEnded() const
{
    return std::accumulate (ends.begin(), ends.end(), 0);
}

float rawValue (ShellProcessor& shell, const juce::String& id)
{
    return shell.valueTreeState.getRawParameterValue (id)->load();
}

namespace
{
juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}
} // namespace

int runEditorTests (int argc, char** argv)
{
    // JUCE's browser view starts its helper as this executable with this flag when it counts
    // the process as a program of its own (as the standalone deliverable does), and the
    // helper must then do nothing but run the browser.
    if (argc >= 2 && std::strcmp (argv[1], "--juce-gtkwebkitfork-child") == 0)
        return juce_gtkWebkitMain (argc, argv);

    juce::JUCEApplicationBase::createInstance = &noApplication;

    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    return RUN_ALL_TESTS();
}
} // namespace ob::test
