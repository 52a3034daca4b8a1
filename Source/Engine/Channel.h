#pragma once

#include <ObFx/Adaa.h>
#include <ObFx/Oversampler.h>

#include <array>
#include <cstdint>
#include <vector>

namespace ruva
{
/** Length of the delay lines and lookahead queues; indices are masked with dlenMask. */
inline constexpr int DLEN = 8192;
inline constexpr int dlenMask = DLEN - 1;
/** What a coloured model adds to the latency. */
inline constexpr int COLOUR_LATENCY = ob::OS_LATENCY + ob::ADAA_LATENCY;
inline constexpr int colourRingLength = 128;

/** The state of one channel of one path. */
struct Channel
{
    double g = 0.0; // gain state, dB
    double gSlow = 0.0; // slow gain state of the two-stage release, dB
    double ms = 0.0; // running mean square of the detector input
    double z1 = 0.0, z2 = 0.0; // side-chain high-pass state
    double prevOut = 0.0; // input times the channel's own last gain: what a feedback detector reads

    std::vector<double> qv; // lookahead queue: gain targets, dB
    std::vector<std::int64_t> qi; // lookahead queue: the sample stamp of each target
    std::int64_t qh = 0; // head (oldest entry), unmasked
    std::int64_t qt = 0; // tail (one past the newest), unmasked

    /** Pushes this sample's gain target (stamped with the sample counter t) and returns the
        deepest target of the last look + 1 samples: a sliding minimum in a monotone queue, so
        that the gain is already down when the peak that asked for it leaves the delay line. */
    double slideMinimum (double gt, std::int64_t t, int look) noexcept
    {
        // Entries not deeper than the new one can never be the minimum again.
        while (qt > qh && qv[(size_t) ((qt - 1) & dlenMask)] >= gt)
            --qt;
        qv[(size_t) (qt & dlenMask)] = gt;
        qi[(size_t) (qt & dlenMask)] = t;
        ++qt;
        while (qi[(size_t) (qh & dlenMask)] < t - look)
            ++qh;
        return qv[(size_t) (qh & dlenMask)];
    }

    /** Back to the constructed state with fresh queues of DLEN entries (requests memory). */
    void reset();

    /** Back to the constructed state, the queues emptied and zeroed in their own storage.
        Requests no memory once the queues have been sized, so the audio thread may call it. */
    void clear() noexcept;
};

/** The colour stage of one path: both channels at once, left in the first lane of each value
    and right in the second. */
struct ColourState
{
    ob::OversamplerPair os;
    ob::Adaa<ob::OddCut, ob::DoublePair> odd;
    ob::Adaa<ob::Square, ob::DoublePair> even;
    std::array<ob::DoublePair, colourRingLength> cy {}; // the plain delay the coloured part lines up with
    ob::DoublePair dc, dcx; // DC blocker of the even colour

    /** Back to the constructed state. */
    void reset() noexcept;
};

/** One complete compressor: a model, a lookahead and the state of both channels. */
struct Path
{
    int id = 0; // model, a row of the model table
    int look = 0; // lookahead in samples
    int cp = 0; // write position of the colour delay ring
    int keyId = -1; // the model the last time constants were made for; -1 = none
    bool col = false;
    std::array<Channel, 2> ch;
    ColourState colour;
    std::array<double, 3> was { -1.0, -1.0, -1.0 }; // coefficients the last sub-block ended with
    std::array<float, 3> key { 0.0f, 0.0f, 0.0f }; // attack, release, auto release they came from
};

/** Makes one path the same as another. Requests no memory once both are prepared. */
void copyPath (Path& to, const Path& from) noexcept;
} // namespace ruva
