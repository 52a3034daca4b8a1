#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ob::test
{
/** The built bundle, as CMake placed it: the plug-in binary sits in Contents/<arch>-linux. */
juce::File pluginBinary();
juce::File bundleFolder();

/** What JUCE's VST3 hosting finds in the bundle (one description per processor class). */
const juce::OwnedArray<juce::PluginDescription>& foundDescriptions();

/** A new instance of the plug-in through JUCE's VST3 hosting, or a failed test. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate = 48000.0, int blockSize = 512);

/** The hosted parameter whose name is name, or null. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name);

/** Runs the message loop, on which the plug-in's timers run too, until done() holds or some
    seconds have passed. */
void runMessagesUntil (const std::function<bool()>& done);

/** The component state the plug-in hands the host (its own block plus the wrapper's trailer),
    and the way back: the bytes are given to the component as a host restores a project. */
juce::MemoryBlock componentState (juce::AudioPluginInstance& plugin);
void setComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& bytes);

/** The 31 bytes JUCE's VST3 wrapper appends to the processor's block. */
juce::MemoryBlock wrapperTrailer();

/** The processor's own block inside a component state (the trailer removed). */
juce::MemoryBlock processorBlock (const juce::MemoryBlock& componentStateBytes);
} // namespace ob::test
