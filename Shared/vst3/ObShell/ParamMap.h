#pragma once

#include <functional>
#include <vector>

namespace ob
{
/** Turns an edition's parameter vector into the full vector of the engine it wraps: every
    position starts from its default and the entries copy the edition's values into place. */
struct ParamMap
{
    struct Entry
    {
        /** Position in the edition vector. */
        int from = 0;
        /** Writes the value into the engine vector. */
        std::function<void (float, float*)> put;
    };

    std::vector<float> defaults;
    std::vector<Entry> entries;

    /** Appends an entry copying edition position `from` to engine position `to`. */
    ParamMap& add (int from, int to);

    /** Rewrites all of dst (at least defaults.size() floats) from the defaults and src (at least
        one more float than the largest `from`). Real-time safe: no allocation, no lock. */
    void apply (const float* src, float* dst) const noexcept;
};
} // namespace ob
