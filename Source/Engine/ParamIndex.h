#pragma once

#include <cstddef>

namespace ruva::param
{
/** The positions in the compressor's parameter vector, in the order of its parameter table. */
enum Index : std::size_t
{
    thr,
    ratio,
    att,
    rel,
    knee,
    makeup,
    range,
    look,
    scf,
    link,
    mix,
    out,
    model,
    autoGain,
    autoRel,
    bypass,
    count
};
} // namespace ruva::param
