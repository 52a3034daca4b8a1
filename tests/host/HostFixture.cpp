/*
 * Finds the built plug-in, loads it through JUCE's VST3 hosting and converts between the host's
 * saved state and the bytes the plug-in itself wrote. A state travels from the host's binary XML
 * through base64 to the component state, and processorBlock then cuts off the trailer;
 * setComponentState goes the other way and expects the trailer to be present.
 */
#include "HostFixture.h"

namespace ob::test
{
juce::File pluginBinary()
{
    return juce::File (juce::String::fromUTF8 (OB_TEST_PLUGIN_BINARY));
}

juce::File bundleFolder()
{
    // Three steps up from the binary: the architecture folder, then Contents, then the bundle
    // itself.
    return pluginBinary().getParentDirectory().getParentDirectory().getParentDirectory();
}

const juce::OwnedArray<juce::PluginDescription>& foundDescriptions()
{
    // The bundle is scanned on the first call only, and later calls share the result. The array is
    // held by pointer because an OwnedArray cannot be copied.
    static const auto found = []
    {
        auto descriptions = std::make_unique<juce::OwnedArray<juce::PluginDescription>>();
        juce::VST3PluginFormat format;
        format.findAllTypesForFile (*descriptions, bundleFolder().getFullPathName());
        return descriptions;
    }();

    return *found;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate, int blockSize)
{
    const auto& found = foundDescriptions();

    if (found.isEmpty())
    {
        ADD_FAILURE() << "no plug-in found in " << bundleFolder().getFullPathName();
        return {};
    }

    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);

    if (instance == nullptr)
        ADD_FAILURE() << "the plug-in did not load: " << error;

    return instance;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}

void runMessagesUntil (const std::function<bool()>& done)
{
    // At most 500 slices of 10 ms, about five seconds. A condition that already holds returns at
    // once; a timeout is not reported, so the caller has to check the outcome itself.
    for (int wait = 0; wait < 500 && ! done(); ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

juce::MemoryBlock componentState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);

    juce::MemoryBlock bytes;

    // If the XML or its IComponent element is missing, bytes stays empty.
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (const auto* component = xml->getChildByName ("IComponent"))
            bytes.fromBase64Encoding (component->getAllSubText());

    return bytes;
}

void setComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& bytes)
{
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (bytes.toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (xml, hostState);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

juce::MemoryBlock wrapperTrailer()
{
    // Two 8-byte zeros and 15 characters without a closing zero make 31 bytes.
    juce::MemoryOutputStream out;
    out.writeInt64 (0);
    out.writeInt64 (0);
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}

juce::MemoryBlock processorBlock (const juce::MemoryBlock& componentStateBytes)
{
    const auto trailerSize = wrapperTrailer().getSize();

    // Without this check the unsigned subtraction below would wrap round to a huge size.
    if (componentStateBytes.getSize() < trailerSize)
        return {};

    return { componentStateBytes.getData(), componentStateBytes.getSize() - trailerSize };
}
} // namespace ob::test
