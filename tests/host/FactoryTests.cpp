/*
 * Checks the built plug-in from the outside in three ways: its folder and exported symbols on
 * disk, its raw VST3 factory through dlopen, and the plug-in as JUCE's hosting finds and loads it.
 * The raw tests hold a RawModule for their whole body, read the factory into zeroed SDK structs
 * and compare those with fixed values. exportedSymbols reads the ELF image as a file, so the
 * symbol check needs no loading.
 */
#include "HostFixture.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <dlfcn.h>
#include <elf.h>

#include <array>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace ob::test
{
namespace
{
using Bytes = std::array<unsigned char, 16>;

/** The module as a host sees it before any wrapper is involved: opened, entered, its factory
    taken; everything is given back in reverse. */
class RawModule
{
public:
    // Each step that fails leaves its field null or false and throws nothing, so a test has to
    // assert on the fields before it uses them.
    RawModule()
    {
        // RTLD_NOW resolves every symbol at once, so a missing one fails here and not at a later
        // first call; RTLD_LOCAL keeps the module's symbols away from libraries loaded afterwards.
        handle = dlopen (pluginBinary().getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            return;

        using EntryProc = bool (*) (void*);
        using FactoryProc = Steinberg::IPluginFactory*(PLUGIN_API*) ();

        exitProc = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit"));

        // The entry runs before the factory is asked for, and entered records its answer so that
        // the destructor calls ModuleExit only after an entry that succeeded.
        if (auto* entry = reinterpret_cast<EntryProc> (dlsym (handle, "ModuleEntry")))
            entered = entry (handle);

        if (auto* getFactory = reinterpret_cast<FactoryProc> (dlsym (handle, "GetPluginFactory")))
            factory = getFactory();
    }

    // The factory's code lives in the module, so its reference has to go before ModuleExit and
    // dlclose; after the unload, release would jump into unmapped memory.
    ~RawModule()
    {
        if (factory != nullptr)
            factory->release();

        if (entered && exitProc != nullptr)
            exitProc();

        if (handle != nullptr)
            dlclose (handle);
    }

    void* handle = nullptr;
    bool entered = false;
    bool (*exitProc)() = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
};

Bytes toBytes (const Steinberg::TUID id)
{
    Bytes b {};
    std::memcpy (b.data(), id, b.size());
    return b;
}

std::string hex (const Bytes& b)
{
    return juce::String::toHexString (b.data(), (int) b.size()).toStdString();
}

/** The names the shared object exports: defined symbols of its dynamic symbol table. */
std::set<std::string> exportedSymbols (const juce::File& binary)
{
    juce::MemoryBlock image;

    // An unreadable or too short file gives an empty set, which cannot equal the expected names,
    // so the test fails instead of passing on nothing.
    if (! binary.loadFileAsData (image) || image.getSize() < sizeof (Elf64_Ehdr))
        return {};

    const auto* base = static_cast<const char*> (image.getData());
    const auto* header = reinterpret_cast<const Elf64_Ehdr*> (base);
    const auto* sections = reinterpret_cast<const Elf64_Shdr*> (base + header->e_shoff);
    std::set<std::string> names;

    for (int i = 0; i < header->e_shnum; ++i)
    {
        if (sections[i].sh_type != SHT_DYNSYM)
            continue;

        // In a dynamic symbol section sh_link is the index of the string table section that its
        // names are offsets into.
        const auto& strings = sections[sections[i].sh_link];
        const auto* symbols = reinterpret_cast<const Elf64_Sym*> (base + sections[i].sh_offset);
        // Entries have a fixed size of 24 bytes: a section of 240 bytes holds 10 symbols, the
        // first being the reserved undefined one, which the filter below drops.
        const auto count = sections[i].sh_size / sizeof (Elf64_Sym);

        for (size_t s = 0; s < count; ++s)
        {
            const auto binding = ELF64_ST_BIND (symbols[s].st_info);

            // Undefined entries are imports, and local ones cannot be bound from outside; weak
            // definitions can, so they count as exports too.
            if (symbols[s].st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK))
                names.insert (base + strings.sh_offset + symbols[s].st_name);
        }
    }

    return names;
}

// One class the factory must list. Its place in the table is the index it is asked for by, so the
// order of the rows is part of the expectation.
struct ExpectedClass
{
    const char* category;
    const char* subCategories;
    // The first word ABCDEF01 is stored here as 01 EF CD AB, and 9182FAEB, taken as two halves, as
    // 82 91 EB FA; the last eight bytes are equal in both layouts.
    Bytes windowsBytes; // the SDK's COM-compatible layout
    Bytes otherBytes; // the SDK's layout elsewhere: each word in reading order
};

// Words ABCDEF01 and the class's own, then the codes "OBrl" and "CmpV".
const ExpectedClass expectedClasses[] {
    { "Audio Module Class",
      "Fx|Dynamics",
      { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA, 0x4F, 0x42, 0x72, 0x6C, 0x43, 0x6D, 0x70, 0x56 },
      { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 0x4F, 0x42, 0x72, 0x6C, 0x43, 0x6D, 0x70, 0x56 } },
    { "Component Controller Class",
      "Fx|Dynamics",
      { 0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB, 0x4F, 0x42, 0x72, 0x6C, 0x43, 0x6D, 0x70, 0x56 },
      { 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD, 0x4F, 0x42, 0x72, 0x6C, 0x43, 0x6D, 0x70, 0x56 } },
    { "Plugin Compatibility Class",
      "",
      { 0x01, 0xEF, 0xCD, 0xAB, 0xDE, 0xC0, 0x0D, 0xF0, 0x4F, 0x42, 0x72, 0x6C, 0x43, 0x6D, 0x70, 0x56 },
      { 0xAB, 0xCD, 0xEF, 0x01, 0xC0, 0xDE, 0xF0, 0x0D, 0x4F, 0x42, 0x72, 0x6C, 0x43, 0x6D, 0x70, 0x56 } },
};

const Bytes& expectedBytes (const ExpectedClass& c)
{
#if COM_COMPATIBLE
    return c.windowsBytes;
#else
    return c.otherBytes;
#endif
}
} // namespace

TEST (Bundle, IsLaidOutAsAVst3BundleForThisPlatform)
{
    const auto bundle = bundleFolder();
    EXPECT_EQ (bundle.getFileName(), "Marlow Ruva Vesk.vst3");
    EXPECT_TRUE (bundle.isDirectory());
    EXPECT_EQ (pluginBinary(), bundle.getChildFile ("Contents/x86_64-linux/Marlow Ruva Vesk.so"));
    EXPECT_TRUE (pluginBinary().existsAsFile());
}

TEST (Bundle, ExportsTheVst3EntryPointsAndNothingElse)
{
    // Besides the VST3 entry points, the browser view's entry, which JUCE's helper process
    // looks up in the bundle.
    const std::set<std::string> expected { "GetPluginFactory", "ModuleEntry", "ModuleExit", "juce_gtkWebkitMain" };
    // Whole sets are compared, so a surplus export fails the test just as a missing entry point
    // does.
    EXPECT_EQ (exportedSymbols (pluginBinary()), expected);
}

TEST (Factory, PublishesTheVendorAndUnicodeStrings)
{
    const RawModule module;
    ASSERT_NE (module.handle, nullptr) << dlerror();
    ASSERT_TRUE (module.entered);
    ASSERT_NE (module.factory, nullptr);

    Steinberg::PFactoryInfo info {};
    ASSERT_EQ (module.factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Ombrel");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, 16);
}

TEST (Factory, ListsComponentControllerAndCompatibilityClassesInThatOrder)
{
    const RawModule module;
    ASSERT_NE (module.factory, nullptr);

    Steinberg::IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (module.factory->queryInterface (Steinberg::IPluginFactory2_iid, reinterpret_cast<void**> (&factory2)), Steinberg::kResultOk);
    ASSERT_NE (factory2, nullptr);

    // The count is settled first: it makes each index below valid and catches a class beyond the
    // table.
    ASSERT_EQ (module.factory->countClasses(), (Steinberg::int32) std::size (expectedClasses));

    for (Steinberg::int32 i = 0; i < (Steinberg::int32) std::size (expectedClasses); ++i)
    {
        const auto& expected = expectedClasses[i];
        SCOPED_TRACE (expected.category);

        Steinberg::PClassInfo2 info {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), Steinberg::kResultOk);

        EXPECT_STREQ (info.category, expected.category);
        EXPECT_STREQ (info.subCategories, expected.subCategories);
        EXPECT_STREQ (info.name, "Marlow Ruva Vesk");
        EXPECT_STREQ (info.vendor, "Ombrel");
        EXPECT_STREQ (info.version, "0.2.0");
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.12");
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_EQ (info.cardinality, Steinberg::PClassInfo::kManyInstances);
        EXPECT_EQ (hex (toBytes (info.cid)), hex (expectedBytes (expected)));
    }

    // queryInterface added a reference; it is given back while the module is still loaded.
    factory2->release();
}

TEST (Factory, JuceHostingFindsOneEffectWithTheProductIdentity)
{
    const auto& found = foundDescriptions();
    // The factory lists three classes, but JUCE's hosting describes only the audio module class;
    // the controller and compatibility classes are no plug-ins.
    ASSERT_EQ (found.size(), 1);

    const auto& d = *found[0];
    EXPECT_EQ (d.name, "Marlow Ruva Vesk");
    EXPECT_EQ (d.descriptiveName, "Marlow Ruva Vesk");
    EXPECT_EQ (d.manufacturerName, "Ombrel");
    EXPECT_EQ (d.version, "0.2.0");
    EXPECT_EQ (d.category, "Fx|Dynamics");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (juce::File (d.fileOrIdentifier), bundleFolder());
}

TEST (Factory, ComponentHasNoEventBusesAndOneAudioBusEachWay)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    struct Visitor final : juce::ExtensionsVisitor
    {
        // The pointer is not owned: it stays valid as long as plugin lives and is not released
        // here. With another plug-in format this visit would not happen and component would stay
        // null.
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;

    plugin->getExtensions (visitor);
    ASSERT_NE (visitor.component, nullptr);

    using namespace Steinberg::Vst;
    EXPECT_EQ (visitor.component->getBusCount (kEvent, kInput), 0);
    EXPECT_EQ (visitor.component->getBusCount (kEvent, kOutput), 0);
    EXPECT_EQ (visitor.component->getBusCount (kAudio, kInput), 1);
    EXPECT_EQ (visitor.component->getBusCount (kAudio, kOutput), 1);

    EXPECT_EQ (plugin->getName(), "Marlow Ruva Vesk");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
}

TEST (Factory, OffersOneProgramAndItsOwnBypassParameter)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    // With the processor's own bypass the wrapper adds no parameter of its own.
    EXPECT_EQ (plugin->getParameters().size(), 6);
    ASSERT_NE (plugin->getBypassParameter(), nullptr);
    EXPECT_EQ (plugin->getBypassParameter()->getName (100), "Bypass");
    // The one program (the shell tests pin exactly one) reaches a VST3 host as no program list:
    // JUCE's hosting then counts none, where a second program would make a list of two.
    EXPECT_EQ (plugin->getNumPrograms(), 0);
}
} // namespace ob::test
