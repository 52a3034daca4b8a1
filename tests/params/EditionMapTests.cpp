/*
 * Checks how six host values become the sixteen values an engine receives, first in the map alone
 * and then through the engine that wraps it. The map writes its defaults and then lets its entries
 * copy host values over them, so positions without a route keep fixed values. The fixture puts a
 * spy inside the wrapper; each test calls the wrapper and then reads from the spy what arrived.
 * Float values are compared exactly, since they are copied and never computed.
 */
#include "RuvaVesk.h"

#include <ObShell/VeskEngine.h>

#include "support/AllocationCounter.h"
#include "support/SpyEngine.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
using ob::test::SpyEngine;

// Host values in descriptor order: thr, ratio, att, rel, out, bypass.
using HostVector = std::array<float, 6>;

// What the edition map makes of a host vector: the ten fixed values around the six.
SpyEngine::Vector expectedEngineVector (const HostVector& h)
{
    // Host values 0 to 3 keep their positions, value 4 moves to 11 and value 5 to 15. For the
    // first host case that puts 6 at position 11 and 1 at position 15.
    return { h[0], h[1], h[2], h[3], 8.0f, 0.0f, 60.0f, 0.0f, 20.0f, 100.0f, 100.0f, h[4], 0.0f, 1.0f, 0.0f, h[5] };
}

// The first case differs from the map's defaults in all six places, so a dropped route shows up.
// The second equals those defaults, and the third and fourth hold extreme values.
const HostVector hostCases[] = {
    { -30.0f, 4.0f, 5.0f, 200.0f, 6.0f, 1.0f },
    { -18.0f, 3.0f, 10.0f, 120.0f, 0.0f, 0.0f },
    { -60.0f, 1.0f, 0.05f, 10.0f, -24.0f, 0.0f },
    { 0.0f, 20.0f, 250.0f, 2500.0f, 24.0f, 1.0f },
    { -7.25f, 2.5f, 33.0f, 1234.0f, -3.5f, 0.0f },
};

std::string describe (const HostVector& h)
{
    std::string s;
    for (const auto v : h)
        s += std::to_string (v) + " ";
    return s;
}

TEST (ParamMap, AddChainsAndApplyRewritesTheWholeVector)
{
    ob::ParamMap map;
    map.defaults = { 1.0f, 2.0f, 3.0f, 4.0f };
    auto& chained = map.add (0, 3).add (1, 0);
    // The same address shows that add returns the map itself; a returned copy would lose the
    // second entry of the chain.
    EXPECT_EQ (&chained, &map);
    ASSERT_EQ (map.entries.size(), 2u);
    EXPECT_EQ (map.entries[0].from, 0);
    EXPECT_EQ (map.entries[1].from, 1);

    const float src[] = { 10.0f, 20.0f };
    // The -1 values must all be replaced, by a default or by a route. The fifth element lies
    // beyond the four defaults, and its -7 must survive, which shows that apply writes no further
    // than the defaults reach.
    float dst[] = { -1.0f, -1.0f, -1.0f, -1.0f, -7.0f };
    map.apply (src, dst);

    const float expected[] = { 20.0f, 2.0f, 3.0f, 10.0f, -7.0f };
    for (size_t i = 0; i < std::size (expected); ++i)
        EXPECT_EQ (dst[i], expected[i]) << "index " << i;
}

TEST (ParamMap, EntriesRunInOrderSoALaterOneWins)
{
    ob::ParamMap map;
    map.defaults = { 0.0f };
    // Both entries target position 0, so 5 is written first and 6 then replaces it.
    map.add (0, 0).add (1, 0);

    const float src[] = { 5.0f, 6.0f };
    float dst[1] = {};
    map.apply (src, dst);
    EXPECT_EQ (dst[0], 6.0f);
}

TEST (ParamMap, ACopyWorksAfterTheOriginalIsGone)
{
    auto original = std::make_unique<ob::ParamMap>();
    original->defaults = { 9.0f, 9.0f };
    original->add (0, 1);

    const ob::ParamMap copy = *original;
    // The original is destroyed before the copy is used, so an entry that still referred to the
    // original map would be caught here.
    original.reset();

    const float src[] = { 4.0f };
    float dst[2] = {};
    copy.apply (src, dst);
    EXPECT_EQ (dst[0], 9.0f);
    EXPECT_EQ (dst[1], 4.0f);
}

TEST (EditionMap, HasTheTableDefaultsWithTheEditionsFixedValues)
{
    const auto map = ruva::makeVeskParamMap();
    const std::vector<float> expected { -18.0f, 3.0f, 10.0f, 120.0f, 8.0f, 0.0f, 60.0f, 0.0f, 20.0f, 100.0f, 100.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
    EXPECT_EQ (map.defaults, expected);

    const std::pair<int, int> routes[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 11 }, { 5, 15 } };
    ASSERT_EQ (map.entries.size(), std::size (routes));

    for (size_t i = 0; i < map.entries.size(); ++i)
    {
        EXPECT_EQ (map.entries[i].from, routes[i].first) << "entry " << i;

        // Each setter writes one position only: the route's target.
        std::array<float, 16> dst {};
        // -1 marks untouched positions and 42 the written one, so a setter that hits a wrong or an
        // additional position fails at that index.
        dst.fill (-1.0f);
        map.entries[i].put (42.0f, dst.data());

        for (int k = 0; k < 16; ++k)
            EXPECT_EQ (dst[(size_t) k], k == routes[i].second ? 42.0f : -1.0f) << "entry " << i << " index " << k;
    }
}

TEST (EditionMap, MapsHostValuesOntoTheEngineVector)
{
    const auto map = ruva::makeVeskParamMap();

    for (const auto& host : hostCases)
    {
        SpyEngine::Vector dst;
        // -5 occurs in none of the expected vectors, so a position that apply skips can't pass by
        // chance.
        dst.fill (-5.0f);
        map.apply (host.data(), dst.data());
        EXPECT_EQ (dst, expectedEngineVector (host)) << describe (host);
    }
}

// Wraps a spy in the edition's engine. The edition owns the spy, and the raw pointer is only for
// looking in, so it must not be used once edition has been reset.
struct EditionWithSpy : testing::Test
{
    EditionWithSpy()
    {
        auto spyEngine = std::make_unique<SpyEngine> ((int) ruva::param::count);
        spyEngine->onDestroy = [this]
        { ++destroyed; };
        // The pointer has to be taken before the move below, which leaves spyEngine empty.
        spy = spyEngine.get();
        edition = std::make_unique<ob::VeskEngine> (ruva::makeVeskParamMap(), std::move (spyEngine));
    }

    // Declared ahead of edition on purpose of lifetime: members are destroyed in reverse order, so
    // the counter still exists when the spy's callback increments it during teardown.
    int destroyed = 0;
    SpyEngine* spy = nullptr;
    std::unique_ptr<ob::Engine> edition;
    juce::AudioBuffer<float> buffer { 2, 64 };
    ob::HostInfo host;
};

TEST_F (EditionWithSpy, ProcessHandsOnTheMappedVectorWithTheSameBufferAndHost)
{
    for (const auto& h : hostCases)
    {
        edition->process (buffer, h.data(), &host);
        EXPECT_EQ (spy->processCall.values, expectedEngineVector (h)) << describe (h);
        EXPECT_EQ (spy->processBuffer, &buffer);
        EXPECT_EQ (spy->processHost, &host);
    }

    // One inner call for each outer call, with none repeated or dropped.
    EXPECT_EQ (spy->processCall.count, (int) std::size (hostCases));
}

TEST_F (EditionWithSpy, FixedValuesHoldOnEveryCallEvenWhenTheScratchWasDirtied)
{
    spy->scribble = true;

    // The same engine serves all rounds, so a fixed value written only once, at construction,
    // would be wrong in later calls after the scratch was dirtied.
    for (int round = 0; round < 3; ++round)
    {
        for (const auto& h : hostCases)
        {
            edition->process (buffer, h.data(), &host);
            EXPECT_EQ (spy->processCall.values, expectedEngineVector (h)) << "process, round " << round << ": " << describe (h);

            edition->updateParameters (h.data());
            EXPECT_EQ (spy->updateCall.values, expectedEngineVector (h)) << "update, round " << round << ": " << describe (h);

            edition->latencyFor (h.data());
            EXPECT_EQ (spy->latencyForCall.values, expectedEngineVector (h)) << "latencyFor: " << describe (h);

            edition->tailSeconds (h.data());
            EXPECT_EQ (spy->tailCall.values, expectedEngineVector (h)) << "tailSeconds: " << describe (h);
        }
    }
}

TEST_F (EditionWithSpy, ProcessAndUpdateParametersUseSeparateScratchVectors)
{
    const HostVector a = hostCases[0];
    const HostVector b = hostCases[3];

    edition->process (buffer, a.data(), &host);
    // Updating with different values right after process is what would expose shared storage: the
    // process vector would then hold b instead of a.
    edition->updateParameters (b.data());
    const auto* processPointer = spy->processCall.pointer;
    const auto* updatePointer = spy->updateCall.pointer;

    ASSERT_NE (processPointer, nullptr);
    ASSERT_NE (updatePointer, nullptr);
    EXPECT_NE (processPointer, updatePointer);

    // The two vectors do not overlap: filling one leaves the other as it was.
    EXPECT_TRUE (processPointer + 16 <= updatePointer || updatePointer + 16 <= processPointer);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (processPointer[i], expectedEngineVector (a)[(size_t) i]) << "index " << i;

    // Each keeps its storage from call to call, and neither requests memory.
    ob::test::AllocationCounter counter;

    // The arguments are now swapped, so the contents of both vectors change while their addresses
    // must not. The earlier calls ran before the counter existed and are not counted.
    for (int i = 0; i < 10; ++i)
    {
        edition->process (buffer, b.data(), &host);
        edition->updateParameters (a.data());
    }

    EXPECT_EQ (counter.count(), 0);
    EXPECT_EQ (spy->processCall.pointer, processPointer);
    EXPECT_EQ (spy->updateCall.pointer, updatePointer);
}

TEST_F (EditionWithSpy, ForwardsTheOtherOperations)
{
    edition->prepare (44100.0, 256, 2);
    EXPECT_EQ (spy->prepareCount, 1);
    EXPECT_EQ (spy->preparedRate, 44100.0);
    EXPECT_EQ (spy->preparedBlockSize, 256);
    EXPECT_EQ (spy->preparedChannels, 2);

    spy->latencyToReturn = 17;
    EXPECT_EQ (edition->latency(), 17);
    EXPECT_EQ (spy->latencyCount, 1);

    spy->latencyForToReturn = 23;
    // The count of 1 below also shows that the earlier latency() call did not go through
    // latencyFor.
    EXPECT_EQ (edition->latencyFor (hostCases[0].data()), 23);
    EXPECT_EQ (spy->latencyForCall.count, 1);

    spy->tailToReturn = 1.5;
    EXPECT_EQ (edition->tailSeconds (hostCases[0].data()), 1.5);
    EXPECT_EQ (spy->tailCall.count, 1);

    // The temporary vectors of latencyFor and tailSeconds are not the audio thread's scratch.
    edition->process (buffer, hostCases[1].data(), &host);
    // These saved pointers may refer to vectors that no longer exist, so they are only compared
    // and never read through.
    EXPECT_NE (spy->latencyForCall.pointer, spy->processCall.pointer);
    EXPECT_NE (spy->tailCall.pointer, spy->processCall.pointer);
    edition->updateParameters (hostCases[1].data());
    EXPECT_NE (spy->latencyForCall.pointer, spy->updateCall.pointer);
    EXPECT_NE (spy->tailCall.pointer, spy->updateCall.pointer);

    const float left[4] {}, right[4] {};
    edition->setSidechain (left, right);
    EXPECT_EQ (spy->sidechainCount, 1);
    EXPECT_EQ (spy->sidechainLeft, left);
    EXPECT_EQ (spy->sidechainRight, right);
    // A null pair must reach the inner engine too, replacing the pointers it was given before.
    edition->setSidechain (nullptr, nullptr);
    EXPECT_EQ (spy->sidechainLeft, nullptr);
    EXPECT_EQ (spy->sidechainRight, nullptr);

    juce::DynamicObject out;
    edition->publish (out);
    // The property comes from the inner engine, so finding it shows that both work on the same
    // object.
    EXPECT_EQ ((int) out.getProperty ("spy"), 1);

    edition->onMessage (juce::var ("listen"));
    EXPECT_EQ (spy->lastMessage, juce::var ("listen"));

    spy->stateToSave = "inner state";
    EXPECT_EQ (edition->saveState(), "inner state");

    edition->loadState ("some text");
    EXPECT_EQ (spy->loadedState, "some text");
}

TEST_F (EditionWithSpy, ProcessMidiNeverReachesTheInnerEngine)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    const auto h = hostCases[0];

    edition->processMidi (midi, 64, h.data(), &host);
    edition->processMidi (midi, 64, h.data(), &host);

    // Neither inner entry point is used: the call isn't forwarded, nor is it turned into an audio
    // call. The single event also stays in the buffer.
    EXPECT_EQ (spy->midiCall.count, 0);
    EXPECT_EQ (spy->processCall.count, 0);
    EXPECT_EQ (midi.getNumEvents(), 1);
}

TEST_F (EditionWithSpy, DeletingTheEditionDeletesTheInnerEngineOnce)
{
    EXPECT_EQ (destroyed, 0);
    edition.reset();
    // Exactly 1 rules out both a leaked inner engine and a second deletion.
    EXPECT_EQ (destroyed, 1);
}
} // namespace
