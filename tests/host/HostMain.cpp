#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    // These tests run the plug-in with no display at all, as on a render server: an editor
    // may be made and probed, but no window can open.
    unsetenv ("DISPLAY");

    ::testing::InitGoogleTest (&argc, argv);

    // The hosting runs on this thread, which becomes JUCE's message thread.
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    return RUN_ALL_TESTS();
}
