#pragma once

#include "Engine/ParamIndex.h"

#include <ObShell/ParamMap.h>

#include <array>

namespace ruva
{
/** The engine vector positions of the edition's six host parameters, in the host's order:
    threshold, ratio, attack, release, output, bypass. */
inline constexpr std::array<int, 6> hostParamIndices { param::thr, param::ratio, param::att, param::rel, param::out, param::bypass };

/** This edition's map: six host values onto the compressor's sixteen, the rest fixed. */
ob::ParamMap makeVeskParamMap();
} // namespace ruva
