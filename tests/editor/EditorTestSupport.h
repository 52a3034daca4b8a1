#pragma once

#include <ObShell/ShellEditor.h>
#include <ObShell/ShellProcessor.h>
#include <support/MessagePump.h>

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

namespace ob::test
{
/** The product's engine, with every page message it was handed kept for the test. */
class MessageRecordingEngine final : public Engine
{
public:
    explicit MessageRecordingEngine (std::unique_ptr<Engine> engine) : inner (std::move (engine)) {}

    void prepare (double sampleRate, int maximumBlockSize, int numChannels) override { inner->prepare (sampleRate, maximumBlockSize, numChannels); }
    void process (juce::AudioBuffer<float>& buffer, const float* params, const HostInfo* host) noexcept override { inner->process (buffer, params, host); }
    double tailSeconds (const float* params) override { return inner->tailSeconds (params); }
    int latency() override { return inner->latency(); }
    int latencyFor (const float* params) override { return inner->latencyFor (params); }
    void updateParameters (const float* params) override { inner->updateParameters (params); }
    void publish (juce::DynamicObject& out) override { inner->publish (out); }
    void onMessage (const juce::var& payload) override { messages.push_back (payload); }
    juce::String saveState() override { return inner->saveState(); }
    void loadState (const juce::String& text) override { inner->loadState (text); }

    std::unique_ptr<Engine> inner;
    std::vector<juce::var> messages;
};

/** The product's processor over a descriptor of the test's (the real one, adjusted), prepared
    at 48 kHz, with the engine reachable. */
struct TestShell
{
    explicit TestShell (std::function<void (ProductDescriptor&)> adjust = {});

    MessageRecordingEngine& engine() const { return *static_cast<MessageRecordingEngine*> (processor->engine.get()); }
    ShellProcessor& operator*() const { return *processor; }
    ShellProcessor* operator->() const { return processor.get(); }

    std::unique_ptr<ShellProcessor> processor;
};

/** Counts the change gestures the processor reports to its host, per parameter index. */
class GestureCounter final : private juce::AudioProcessorListener
{
public:
    explicit GestureCounter (juce::AudioProcessor& p);
    ~GestureCounter() override;

    int begun (int index) const { return begins[(size_t) index]; }
    int ended (int index) const { return ends[(size_t) index]; }
    int totalBegun() const;
    int totalEnded() const;
    int changes() const { return changeCount; }

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changeCount; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[(size_t) index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[(size_t) index]; }

    juce::AudioProcessor& processor;
    std::vector<int> begins, ends;
    int changeCount = 0;
};

/** The raw value of a parameter, in its own unit. */
float rawValue (ShellProcessor& shell, const juce::String& id);

/** Runs the editor tests: the browser view's helper process (this executable started again) is
    let through to JUCE, and JUCE is started for the tests. */
int runEditorTests (int argc, char** argv);
} // namespace ob::test
