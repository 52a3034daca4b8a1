#pragma once

#include <ObFx/Adaa.h>
#include <ObFx/Oversampler.h>

#include <array>
#include <cstdint>
#include <vector>

namespace ruva::test
{
/** The compressor written out a second time the plain way: one sample at a time, every step in
    the order the design gives it, no shortcuts, no lanes, no templates. The engine's tests
    render the same audio through both and compare them sample by sample, so that work on the
    engine's speed cannot change what it computes. It shares only the oversampler and the
    anti-aliasing blocks with the engine, which have tests of their own. */
class PlainCompressor
{
public:
    struct Frame
    {
        float inPk, outPk, gr, span;
    };

    void prepare (double sampleRate);
    /** Renders one host block in place, in sub-blocks of at most 128 samples; R may be null. */
    void process (float* L, float* R, int n, const float* params);

    void setListen (bool on) { listenFlag = on; }
    int latency() const { return currentLatency; }
    double memory() const { return mem; }
    const std::vector<Frame>& frames() const { return meterFrames; }

private:
    struct Row
    {
        bool rms, feedback;
        double minKnee, attack, minAttack, release;
        int colour;
        double amount;
        bool twoStage, progressive;
    };

    struct Control
    {
        const Row* m = nullptr;
        int id = 0;
        double a[3] {};
        double rt = 1.0, amount = 0.0;
        double d[3] {};
    };

    struct Chan
    {
        double g = 0, gSlow = 0, ms = 0, z1 = 0, z2 = 0, prevOut = 0, dc = 0, dcx = 0;
        std::vector<double> qv;
        std::vector<std::int64_t> qi;
        std::int64_t qh = 0, qt = 0;
        ob::Oversampler os;
        ob::Adaa<ob::OddCut> odd;
        ob::Adaa<ob::Square> even;
        std::array<double, 128> cy {};
    };

    struct PathState
    {
        int id = 0, look = 0, cp = 0, keyId = -1;
        bool col = false;
        Chan ch[2];
        double was[3] { -1, -1, -1 };
        float key[3] { 0, 0, 0 };
    };

    struct Block
    {
        double threshold, ratio, knee, range, link, aRms;
        bool scOn;
        double xl, xr, tt, wet, g, lis;
    };

    static const Row rows[5];

    static double over (double d, double K);
    static double reduction (int model, double level, double threshold, double ratio, double knee, double range);
    static double reductionFromOutput (int model, double level, double threshold, double ratio, double knee, double range);

    int modelOf (const float* params) const;
    int lookOf (const float* params, int model) const;
    double coef (double ms) const;
    void targets (Control& out, int model, const float* params, double ratio) const;
    void control (Control& out, PathState& P, const float* params, double ratio) const;
    void resetChannel (Chan& c);
    void voice (PathState& P, const Control& k, const Block& b, double& l, double& r, double& both);
    void colour (PathState& P, const Control& k, double& yl, double& yr, double both);
    void prime (PathState& P, const Control& k, double link);
    void render (float* L, float* R, int n, const float* params);

    double fs = 48000, mix = 1, gain = 1, byp = 0, lis = 0, mem = 0, xf = 1;
    double sc[5] {};
    double scKey = -1, inPk = 0, outPk = 0, gr = 0;
    bool ready = false, listenFlag = false;
    int dpos = 0, meterCount = 0, cur = 0, currentLatency = 0;
    std::int64_t t = 0;
    PathState paths[2];
    std::vector<float> delay[2];
    std::vector<Frame> meterFrames;
};
} // namespace ruva::test
