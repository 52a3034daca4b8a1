/*
 * Checks the descriptor through which the plug-in presents itself to the shell: page size, flags,
 * resources, host parameters and engine factory. The host parameters are compared field by field
 * with entries of the full parameter table. Further tests show that descriptors don't share state,
 * that the factory gives a new engine on each call, and which values a plain ProductDescriptor
 * starts with.
 */
#include "Plugin.h"

#include <ObShell/VeskEngine.h>

#include <gtest/gtest.h>

namespace
{
// Compares field by field, so a failure names the field that differs. A field added to ParamSpec
// goes unchecked until it gets a line here.
void expectSameSpec (const ob::ParamSpec& a, const ob::ParamSpec& b)
{
    EXPECT_EQ (a.id, b.id);
    EXPECT_EQ (a.name, b.name);
    EXPECT_EQ (a.kind, b.kind);
    EXPECT_EQ (a.minValue, b.minValue) << a.id;
    EXPECT_EQ (a.maxValue, b.maxValue) << a.id;
    EXPECT_EQ (a.defaultValue, b.defaultValue) << a.id;
    EXPECT_EQ (a.choices, b.choices) << a.id;
    EXPECT_EQ (a.unit, b.unit) << a.id;
    EXPECT_EQ (a.displayStyle, b.displayStyle) << a.id;
}

// The state of a table with no files: null pointers and a zero count.
void expectEmptyResources (const ob::ResourceTable& r)
{
    EXPECT_EQ (r.names, nullptr);
    EXPECT_EQ (r.count, 0);
    EXPECT_EQ (r.getNamedResource, nullptr);
    EXPECT_EQ (r.getNamedResourceOriginalFilename, nullptr);
}

TEST (ProductDescriptor, DescribesThisProduct)
{
    const auto d = ruva::makeProductDescriptor();

    EXPECT_EQ (d.pageWidth, 900);
    EXPECT_EQ (d.pageHeight, 560);
    EXPECT_EQ (d.bypassId, "bypass");
    // Differs from the shell's default of false, which the last test checks.
    EXPECT_TRUE (d.bypassByEngine);
    EXPECT_FALSE (d.hasSidechain);
    EXPECT_FALSE (d.wantsMidi);
    EXPECT_FALSE (d.isSynth);
    EXPECT_FALSE (d.isMidiEffect);
    EXPECT_TRUE ((bool) d.engineFactory);

    // The page files, through the embedded index (its own tests check the entries).
    EXPECT_NE (d.resources.names, nullptr);
    EXPECT_GT (d.resources.count, 0);
    EXPECT_NE (d.resources.getNamedResource, nullptr);
    EXPECT_NE (d.resources.getNamedResourceOriginalFilename, nullptr);
}

TEST (ProductDescriptor, HostParametersAreCopiesOfSixTableEntries)
{
    const auto d = ruva::makeProductDescriptor();
    const auto table = ruva::makeRuvaParams();
    const std::pair<const char*, size_t> expected[] = {
        { "thr", 0 },
        { "ratio", 1 },
        { "att", 2 },
        { "rel", 3 },
        { "out", 11 },
        { "bypass", 15 },
    };

    // The loop below indexes both lists by the descriptor's size, so a mismatch has to end the
    // test here.
    ASSERT_EQ (d.paramSpecs.size(), std::size (expected));

    for (size_t i = 0; i < d.paramSpecs.size(); ++i)
    {
        SCOPED_TRACE (testing::Message() << "host parameter " << i);
        // The position among host parameters isn't the table index: out is fifth here, at i = 4,
        // but sits at 11 in the table.
        EXPECT_EQ (d.paramSpecs[i].id, expected[i].first);
        expectSameSpec (d.paramSpecs[i], table[expected[i].second]);
    }

    // The bypass parameter the shell offers the host is among them.
    EXPECT_EQ (d.paramSpecs.back().id, d.bypassId);
}

TEST (ProductDescriptor, TwoCallsGiveEqualIndependentDescriptors)
{
    // Held on the heap so that it can be destroyed halfway through the test while the second
    // descriptor lives on.
    auto first = std::make_unique<ob::ProductDescriptor> (ruva::makeProductDescriptor());
    auto second = ruva::makeProductDescriptor();

    ASSERT_EQ (first->paramSpecs.size(), second.paramSpecs.size());
    for (size_t i = 0; i < second.paramSpecs.size(); ++i)
        expectSameSpec (first->paramSpecs[i], second.paramSpecs[i]);

    // Threshold's maximum is 0, so a 99 appearing in the second descriptor would reveal shared
    // storage.
    first->paramSpecs[0].maxValue = 99.0f;
    EXPECT_EQ (second.paramSpecs[0].maxValue, 0.0f);

    // Destroying one leaves the other whole, factory included.
    first.reset();
    EXPECT_EQ (second.paramSpecs[0].id, "thr");
    // Called only after the first descriptor is gone, so a factory that relied on the first one's
    // data would be exercised here.
    const auto engine = second.engineFactory();
    EXPECT_NE (engine, nullptr);
}

TEST (ProductDescriptor, FactoryMakesANewEditionEngineEachCall)
{
    const auto d = ruva::makeProductDescriptor();
    const auto a = d.engineFactory();
    const auto b = d.engineFactory();

    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    // Both engines are still alive, so different addresses prove two separate objects and not one
    // reused allocation.
    EXPECT_NE (a.get(), b.get());
    // The factory's pointer is to a base type; the cast checks the actual class of the object
    // behind it.
    EXPECT_NE (dynamic_cast<ob::VeskEngine*> (a.get()), nullptr);
    EXPECT_NE (dynamic_cast<ob::VeskEngine*> (b.get()), nullptr);

    // Calling makeEngine directly must give the same engine class as going through the descriptor.
    const auto c = ruva::makeEngine();
    EXPECT_NE (dynamic_cast<ob::VeskEngine*> (c.get()), nullptr);
}

TEST (ProductDescriptor, DefaultConstructedHasTheShellsDefaults)
{
    // Bypassing makeProductDescriptor shows what a product gets for fields it leaves unset,
    // including no factory and no parameters.
    const ob::ProductDescriptor d;

    // The shell's own default height is 660; only this product's descriptor sets 560.
    EXPECT_EQ (d.pageWidth, 900);
    EXPECT_EQ (d.pageHeight, 660);
    EXPECT_TRUE (d.paramSpecs.empty());
    EXPECT_EQ (d.bypassId, "bypass");
    EXPECT_FALSE (d.bypassByEngine);
    EXPECT_FALSE (d.hasSidechain);
    EXPECT_FALSE (d.wantsMidi);
    EXPECT_FALSE (d.isSynth);
    EXPECT_FALSE (d.isMidiEffect);
    EXPECT_FALSE ((bool) d.engineFactory);
    expectEmptyResources (d.resources);
}
} // namespace
