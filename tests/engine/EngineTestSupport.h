#pragma once

#include <Engine/GainComputer.h>
#include <Engine/RuvaEngine.h>
#include <RuvaVesk.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace ruva::test
{
using enum param::Index;

/** An engine parameter vector, starting from this edition's values. */
struct Params
{
    std::array<float, param::count> v = editionValues();

    Params& set (param::Index p, float value)
    {
        v[p] = value;
        return *this;
    }

    const float* data() const { return v.data(); }

    static std::array<float, param::count> editionValues()
    {
        const auto defaults = makeVeskParamMap().defaults;
        std::array<float, param::count> values {};
        std::copy (defaults.begin(), defaults.end(), values.begin());
        return values;
    }
};

inline double toDb (double gain) { return 20.0 * std::log10 (gain); }
inline double fromDb (double db) { return std::pow (10.0, db / 20.0); }

/** A prepared engine fed in blocks of a fixed size. */
struct Rig
{
    explicit Rig (double rate = 48000.0, Params p = {}) : sampleRate (rate), params (p)
    {
        engine->prepare (rate, 512, 2);
    }

    /** Runs left (and right, when given) through the engine in place. */
    void run (std::vector<float>& left, std::vector<float>* right = nullptr, int blockSize = 512)
    {
        const auto total = (int) left.size();
        for (int off = 0; off < total; off += blockSize)
        {
            const auto n = std::min (blockSize, total - off);
            float* channels[] = { left.data() + off, right != nullptr ? right->data() + off : nullptr };
            juce::AudioBuffer<float> view (channels, right != nullptr ? 2 : 1, n);
            engine->process (view, params.data(), nullptr);
        }
    }

    /** Runs a constant (DC) input of the given length through the engine and returns the output. */
    std::vector<float> runConstant (float value, int samples, int blockSize = 512)
    {
        std::vector<float> x ((size_t) samples, value);
        run (x, nullptr, blockSize);
        return x;
    }

    double sampleRate;
    Params params;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
};

/** A square wave of constant magnitude: what a peak detector reads as a steady level. */
inline std::vector<float> square (float amplitude, int samples, int period = 96)
{
    std::vector<float> x ((size_t) samples);
    for (int i = 0; i < samples; ++i)
        x[(size_t) i] = (i / (period / 2)) % 2 == 0 ? amplitude : -amplitude;
    return x;
}

/** The one-pole coefficient of a time constant in milliseconds. */
inline double onePole (double ms, double rate) { return 1.0 - std::exp (-1.0 / (ms * 0.001 * rate)); }
} // namespace ruva::test
