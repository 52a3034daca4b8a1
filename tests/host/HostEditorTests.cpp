#include "HostFixture.h"

#include <support/VirtualDisplay.h>

namespace ob::test
{
TEST (EditorWithoutDisplay, IsProbedAndDeletedWhileTheHostGoesOn)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    EXPECT_TRUE (plugin->hasEditor());

    // A host asks an editor for its size and deletes it without ever showing it: no browser
    // helper may start, or the host would die of a broken pipe.
    for (int i = 0; i < 3; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);
        EXPECT_TRUE (childProcesses().empty());
    }

    // Audio and state work as before.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int block = 0; block < 20; ++block)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.5f * std::sin ((float) (block * 512 + i) * 0.05f));

        plugin->processBlock (buffer, midi);
    }

    EXPECT_GT (buffer.getMagnitude (0, 0, buffer.getNumSamples()), 0.0f);

    const auto state = componentState (*plugin);
    EXPECT_GT (state.getSize(), wrapperTrailer().getSize());
    // JUCE writes its helper copy only as it starts the helper: no child, no copy.
    EXPECT_TRUE (childProcesses().empty());
}
} // namespace ob::test
