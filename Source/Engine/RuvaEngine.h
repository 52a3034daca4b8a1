#pragma once

#include "Channel.h"
#include "ControlRecord.h"
#include "ParamIndex.h"

#include <ObShell/Engine.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace ruva
{
/** One entry of the meter ring: levels over at least 256 samples. */
struct MeterFrame
{
    float inPk = 0.0f; // largest cleaned input magnitude, both channels
    float outPk = 0.0f; // largest output magnitude
    float gr = 0.0f; // deepest gain of the running path, dB
    float span = 0.0f; // samples covered
};

/** The five-model compressor. Takes the sixteen-value engine parameter vector on every process
    call, renders in sub-blocks of at most 128 samples and hands meter frames to the message
    thread through a single-producer, single-consumer ring. */
class Engine final : public ob::Engine
{
public:
    static constexpr int subBlock = 128;
    static constexpr int meterRingSize = 64;
    static constexpr std::uint32_t maxPublishedFrames = 48;

    /** Where the load figure's time comes from: ticks of JUCE's high-resolution clock (at its
        rate of ticks per second), from a plain function of a context, read at the start and the
        end of every block. The default reads the clock itself; a test may count its own time. */
    struct LoadClock
    {
        std::int64_t (*ticks) (void* context) noexcept = highResolutionTicks;
        void* context = nullptr;

        static std::int64_t highResolutionTicks (void*) noexcept;
    };

    Engine() = default;
    explicit Engine (LoadClock clock) noexcept : loadClock (clock) {}
    ~Engine() override = default;

    void prepare (double sampleRate, int maximumBlockSize, int numChannels) override;
    void process (juce::AudioBuffer<float>& buffer, const float* params, const ob::HostInfo* host) noexcept override;
    int latency() override;
    int latencyFor (const float* params) override;
    void publish (juce::DynamicObject& out) override;
    void onMessage (const juce::var& payload) override;

    /** The model row a parameter vector selects (never outside the table). */
    static int modelIndex (const float* params) noexcept;
    /** The lookahead in samples that a parameter vector selects for a model at a sample rate. */
    static int lookaheadSamples (const float* params, int model, double sampleRate) noexcept;
    /** The latency a model and lookahead give. */
    static int latencyOf (int model, int look) noexcept;

private:
    // Per sub-block values that every sample of both paths reads.
    struct SubBlock
    {
        double threshold, ratio, knee, range, link, aRms;
        double slope; // 1 - 1 / ratio, the reduction per dB over for a fixed ratio
        std::array<double, 5> sc; // the side-chain high-pass
        bool scOn;
    };

    // One path's detector settings for a sub-block. Below quietLevel (the detector's linear
    // input, before its logarithm) a level lies certainly under the knee, so the gain
    // computer's answer is known without the logarithm.
    struct Detector
    {
        double knee;
        double quietLevel;
    };

    // One sample's cleaned inputs and its place in the sub-block.
    struct SampleIn
    {
        double xl, xr;
        int i;
        bool last;
    };

    // Per-sample values of a sub-block worked out ahead of its sample loop, which then reads them
    // rather than holding every glide and slide in registers.
    struct SampleLanes
    {
        std::array<double, subBlock> tt, wet, gain, lis;
        int ttLength = 0; // the sub-block length that tt holds the positions of
        // The settled values the other lanes were last filled with, over how many samples.
        std::array<double, 4> steady { -1.0, -1.0, -1.0, -1.0 };
        int steadyLength = 0;
    };

    struct CoefficientLanes
    {
        std::array<double, subBlock> attack, release, slowRelease;
        // What the lanes were last filled with when nothing slid: the same again needs no fill.
        std::array<double, 3> steady { -1.0, -1.0, -1.0 };
        int steadyLength = 0;
    };

    struct PathOut
    {
        double l, r, both;
    };

    // The linear moves of mix, output gain, bypass and listen across one sub-block.
    struct Glide
    {
        double start, end;
        double at (double tt) const noexcept { return start + (end - start) * tt; }

        /** Moves a running value one sub-block's share k of the way to its target. */
        static Glide towards (double& value, double target, double k) noexcept;
    };

    struct Glides
    {
        Glide mix, gain, byp, lis;
    };

    // The recursive state of one channel, held in locals across a sub-block's sample loop and
    // written back to its Channel after it, so that the loop keeps it in registers.
    struct Running
    {
        double g, gSlow, ms, z1, z2, prevOut;

        static Running of (const Channel& c) noexcept { return { c.g, c.gSlow, c.ms, c.z1, c.z2, c.prevOut }; }
        void keepIn (Channel& c) const noexcept
        {
            c.g = g;
            c.gSlow = gSlow;
            c.ms = ms;
            c.z1 = z1;
            c.z2 = z2;
            c.prevOut = prevOut;
        }
    };

    // Where the sample loop stands, likewise held in locals.
    struct Cursor
    {
        float* delayL;
        float* delayR;
        int pos;
        std::int64_t time;
        double inPk, outPk;
    };

    // What a sub-block reads from the parameter vector and the listen flag.
    struct Settings
    {
        int model, look;
        bool col, bypass, listen;
        double corner, gainWanted;
        SubBlock sb;
    };

    // The time constants of the running path and, while fading, of the path faded out.
    struct Controls
    {
        ControlRecord running, fadingOut;
        bool fading;
    };

    void render (float* L, float* R, int n, const float* params) noexcept;
    Settings readSettings (const float* params) const noexcept;
    void takeSettingsAtOnce (const Settings& s, const float* params) noexcept;
    void switchPathIfAsked (const Settings& s, const float* params) noexcept;
    Controls prepareSampleLoop (Settings& s, const float* params, int n) noexcept;
    bool renderSamples (float* L, float* R, int n, const Controls& k, const SubBlock& sb, double& deepest) noexcept;
    void finishSubBlock (int n, double deepest, bool broken) noexcept;
    void restartCounter() noexcept;
    template <int Model>
    Detector detectorFor (const SubBlock& sb) const noexcept;
    template <int Model>
    double gainTarget (Running& c, double x, const SubBlock& sb, const Detector& det, double& s) const noexcept;
    template <int Model>
    PathOut voice (Path& P, Running& c0, Running& c1, const ControlRecord& k, const CoefficientLanes& kl, const SubBlock& sb, const Detector& det, const SampleIn& in, const Cursor& at) noexcept;
    void fillSampleLanes (int n, const Glides& glides) noexcept;
    void fillCoefficientLanes (CoefficientLanes& out, const ControlRecord& k, int n) const noexcept;
    Cursor cursor() noexcept;
    void keep (const Cursor& at) noexcept;
    static SampleIn takeSample (float* L, float* R, int i, int n, Cursor& at) noexcept;
    static bool giveSample (float* L, float* R, int i, const SampleIn& in, double l, double r, Cursor& at) noexcept;
    template <int Model>
    bool renderSteady (float* L, float* R, int n, const ControlRecord& k, const SubBlock& sb, double& deepest) noexcept;
    template <int Model>
    bool renderFeedForward (float* L, float* R, int n, const SubBlock& sb, double& deepest) noexcept;
    bool renderFading (float* L, float* R, int n, const ControlRecord& kA, const ControlRecord& kB, const SubBlock& sb, double& deepest) noexcept;
    void colour (Path& P, const ControlRecord& k, double& yl, double& yr, double both) noexcept;
    void prime (Path& P, const ControlRecord& k, double link) noexcept;

    double coef (double ms) const noexcept;
    void targets (ControlRecord& out, int model, const float* params, double ratio) const noexcept;
    void control (ControlRecord& out, Path& P, const float* params, double ratio) const noexcept;
    void updateMemory (double deepest, int n) noexcept;

    void updateSidechainFilter (double corner) noexcept;
    void flushState() noexcept;
    void recoverFromFault() noexcept;
    void finishMeterFrame (int n) noexcept;

    const LoadClock loadClock;

    // Audio-thread state, reset by prepare.
    std::atomic<double> fs { 48000.0 }; // also read by publish
    double mix = 1.0, gain = 1.0, byp = 0.0, lis = 0.0;
    double mem = 0.0; // memory of recent compression, 0..1
    double xf = 1.0; // crossfade position; 1 = not fading
    std::array<double, 5> sc {}; // side-chain high-pass b0, b1, b2, a1, a2
    double scKey = -1.0;
    double inPk = 0.0, outPk = 0.0, gr = 0.0;
    double busySeconds = 0.0, spanSeconds = 0.0;
    double evenDcKeep = 0.0; // 1 - the 30 ms one-pole coefficient of the even colour's DC blocker
    bool ready = false;
    int dpos = 0;
    int meterCount = 0;
    std::uint32_t readCounter = 0; // message thread
    int cur = 0;
    std::int64_t t = 0;
    std::array<Path, 2> paths;
    std::array<std::vector<float>, 2> delay;
    SampleLanes sampleLanes;
    std::array<CoefficientLanes, 2> coefficientLanes; // running path, fading path

    // One sub-block of each per-sample value of the feed-forward passes.
    struct PassScratch
    {
        alignas (64) std::array<std::array<double, subBlock>, 2> x, side, target, slow, gainDb;
        alignas (64) std::array<std::array<float, subBlock>, 2> tap;
    };
    PassScratch passes;

    // Crossing threads. Ring entries are relaxed atomics so that a reader lapped by the writer
    // reads stale numbers rather than racing; the write counter publishes them.
    struct MeterSlot
    {
        std::atomic<float> inPk { 0.0f }, outPk { 0.0f }, gr { 0.0f }, span { 0.0f };
    };
    std::array<MeterSlot, meterRingSize> meterRing;
    std::atomic<int> currentLatency { 0 };
    std::atomic<std::uint32_t> writeCounter { 0 };
    std::atomic<std::uint32_t> blockCounter { 0 };
    std::atomic<bool> listenFlag { false };
    std::atomic<float> load { 0.0f };
};
} // namespace ruva
