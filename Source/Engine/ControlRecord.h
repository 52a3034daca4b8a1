#pragma once

#include "ModelTraits.h"

#include <array>

namespace ruva
{
/** One path's time constants for one sub-block: where each coefficient starts and how far it
    moves by the sub-block's last sample. */
struct ControlRecord
{
    const ModelTraits* m = &modelTable[0];
    int id = 0;
    std::array<double, 3> a {}; // attack, release, slow release
    double rt = 1.0; // sqrt (amount) when amount > 0
    double amount = 0.0;
    std::array<double, 3> d {};
};
} // namespace ruva
