#pragma once

#include <array>

namespace ruva::kernels
{
// Whole-sub-block passes of a feed-forward path, run with the widest vectors the processor
// offers (chosen at run time). Most hold work that does not depend on the previous sample and so
// runs on every element at once: input cleaning, the detector's logarithm and gain computer, the
// link, the gain element's exponential and the output mix. The ballistics, which do, run sample
// by sample with the two channels side by side.

/** Picks the vector width for this processor. The passes would do it on their first call; this
    does it ahead, off the audio thread. */
void choose() noexcept;

/** Cleans n input samples into out (doubles) and into the delay line (floats) and returns the
    largest cleaned magnitude. Not a number and magnitudes below 1e-20 become 0, values are held
    to -64..64. */
double cleanInput (const float* in, double* out, float* delay, int n) noexcept;

/** The fixed-ratio gain computer of a peak detector: the gain change in dB for each detector
    input d, over a knee (no knee when it is not above 0), never below -range. Below quietLevel
    (on |d| + 1e-6) a level lies certainly under the knee, so a vector of such inputs needs no
    logarithm. */
struct KneeCurve
{
    double threshold, knee, slope, range, quietLevel;
};
void peakGainTargets (const double* d, double* gt, int n, const KneeCurve& curve) noexcept;

/** The serial part of a feed-forward path, both channels side by side: each channel's running
    mean square of its detector input, and its gain state (and the slow state of the two-stage
    release beside it) moving towards the gain target with the attack coefficient while above it
    and the release coefficient otherwise. Each step is the weighted sum (1 - a) state + a target,
    whose single rounding keeps the recurrence short enough to follow the samples without
    waiting. The coefficients glide linearly over the stretch (or stay). Writes each sample's
    gain state, and its slow state where gSlow is not null. */
struct BallisticsPass
{
    std::array<const double*, 2> side;
    std::array<const double*, 2> target;
    const double* attack;
    const double* release;
    const double* slowRelease;
    double rmsCoefficient;
    std::array<double*, 2> g;
    std::array<double*, 2> gSlow;
};
struct BallisticsState
{
    std::array<double, 2> g, gSlow, ms;
};
void ballistics (const BallisticsPass& pass, BallisticsState& state, int n) noexcept;

/** Each channel's gain in dB from its states (0.55 fast + 0.45 slow where gSlow is not null),
    drawn towards the lower of the two channels by the link share. Returns the lowest of those
    lower gains, or 0 if none is below 0 dB, where a sub-block's deepest gain starts. */
struct LinkPass
{
    std::array<const double*, 2> g;
    std::array<const double*, 2> gSlow;
    double link;
    std::array<double*, 2> gainDb;
};
double linkGains (const LinkPass& pass, int n) noexcept;

/** The gain element and the output mix of both channels. For each sample: the tap (the delayed
    input) times exp (gain in dB), mixed with the tap by the wet share at the output gain, then
    towards the side-chain signal by the listen share. An output pair outside +-1e9 (or not a
    number) goes out as 0, 0. Writes right only when it is not null. */
struct OutputPass
{
    const double* gainDbL;
    const double* gainDbR;
    const float* tapL;
    const float* tapR;
    const double* wet;
    const double* outGain;
    const double* listen;
    const double* sideL;
    const double* sideR;
    float* left;
    float* right;
};
struct OutputResult
{
    double peak;
    bool broken;
};
OutputResult mixOutput (const OutputPass& pass, int n) noexcept;
} // namespace ruva::kernels
