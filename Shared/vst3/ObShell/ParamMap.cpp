#include "ParamMap.h"

#include <algorithm>
#include <utility>

namespace ob
{
ParamMap& ParamMap::add (int from, int to)
{
    auto put = [to] (float value, float* dst)
    {
        dst[to] = value;
    };

    entries.push_back ({ from, std::move (put) });
    return *this;
}

void ParamMap::apply (const float* src, float* dst) const noexcept
{
    // The fixed positions come from the defaults on every call, never from an earlier one.
    std::copy (defaults.begin(), defaults.end(), dst);

    for (const auto& entry : entries)
        entry.put (src[entry.from], dst);
}
} // namespace ob
