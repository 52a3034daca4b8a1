#pragma once

#include <array>

namespace ruva
{
/** How one compressor model bends the shared gain computer. */
struct ModelTraits
{
    const char* name;
    bool rms;         // RMS detector; otherwise peak
    bool feedback;    // the detector reads the channel's own output, so no lookahead
    double minKnee;   // dB
    double attack;    // scale on the attack control
    double minAttack; // ms
    double release;   // scale on the release control
    int colour;       // 0 none, 1 odd harmonics, 2 even harmonics
    double amount;    // colour amount
    bool twoStage;    // gain = 0.55 fast + 0.45 slow state
    bool progressive; // the ratio grows with the overshoot
};

inline constexpr int numModels = 5;

inline constexpr std::array<ModelTraits, numModels> modelTable {
    { { "Clean", false, false, 0.0, 1.0, 0.01, 1.0, 0, 0.0, false, false },
      { "VCA", true, false, 0.0, 1.0, 0.05, 1.0, 1, 0.03, false, false },
      { "FET", false, true, 4.0, 0.1, 0.02, 1.0, 1, 0.15, false, false },
      { "Opto", false, false, 10.0, 1.0, 2.0, 1.0, 0, 0.0, true, false },
      { "Vari-Mu", true, false, 12.0, 1.0, 0.2, 1.5, 2, 0.05, false, true } }
};
} // namespace ruva
