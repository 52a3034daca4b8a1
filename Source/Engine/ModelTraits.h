#pragma once

#include <array>

namespace ruva
{
/** The harmonics a model's colour stage adds. */
enum class ColourKind
{
    none,
    odd,
    even
};

/** How one compressor model bends the shared gain computer. */
struct ModelTraits
{
    const char* name;
    bool rms; // RMS detector; otherwise peak
    bool feedback; // the detector reads the channel's own output, so no lookahead
    double minKnee; // dB
    double attack; // scale on the attack control
    double minAttack; // ms
    double release; // scale on the release control
    ColourKind colour;
    double amount; // colour amount
    bool twoStage; // gain = 0.55 fast + 0.45 slow state
    bool progressive; // the ratio grows with the overshoot

    constexpr bool hasColour() const noexcept { return colour != ColourKind::none; }
};

inline constexpr int numModels = 5;

inline constexpr std::array<ModelTraits, numModels> modelTable { {
    { .name = "Clean", .rms = false, .feedback = false, .minKnee = 0.0, .attack = 1.0, .minAttack = 0.01, .release = 1.0, .colour = ColourKind::none, .amount = 0.0, .twoStage = false, .progressive = false },
    { .name = "VCA", .rms = true, .feedback = false, .minKnee = 0.0, .attack = 1.0, .minAttack = 0.05, .release = 1.0, .colour = ColourKind::odd, .amount = 0.03, .twoStage = false, .progressive = false },
    { .name = "FET", .rms = false, .feedback = true, .minKnee = 4.0, .attack = 0.1, .minAttack = 0.02, .release = 1.0, .colour = ColourKind::odd, .amount = 0.15, .twoStage = false, .progressive = false },
    { .name = "Opto", .rms = false, .feedback = false, .minKnee = 10.0, .attack = 1.0, .minAttack = 2.0, .release = 1.0, .colour = ColourKind::none, .amount = 0.0, .twoStage = true, .progressive = false },
    { .name = "Vari-Mu", .rms = true, .feedback = false, .minKnee = 12.0, .attack = 1.0, .minAttack = 0.2, .release = 1.5, .colour = ColourKind::even, .amount = 0.05, .twoStage = false, .progressive = true },
} };
} // namespace ruva
