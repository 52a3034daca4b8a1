#pragma once

namespace ob
{
/** The host's transport as the shell saw it for one block. */
struct HostInfo
{
    double bpm = 120.0;
    bool hasBpm = false;
    bool playing = false;
    bool hasPosition = false;
    double ppq = 0.0;
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;
};
} // namespace ob
