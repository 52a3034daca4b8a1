/*
 * Builds the compressor's full parameter table by value, anew on each call. An entry's position is
 * its index in the engine's parameter vector: makeProductDescriptor picks the host's parameters
 * from the table by index, and makeVeskParamMap reads its defaults in the same order. Moving,
 * adding or dropping an entry therefore needs the matching change in the param indices.
 */
#include "Plugin.h"

#include "Engine/ModelTraits.h"

#include <algorithm>

namespace ruva
{
namespace
{
ob::ParamSpec makeModelParam()
{
    ob::ParamSpec spec;
    spec.id = "model";
    spec.name = "Model";
    spec.kind = ob::ParamKind::choice;

    // The names come from the model table itself, so the choices can never drift from it.
    for (const auto& model : modelTable)
        spec.choices.add (model.name);

    spec.minValue = 0.0f;
    // The value is the index of a choice, so the top is one less than the count: five names would
    // give 0 to 4. The floor of 1 keeps the range from shrinking to zero width with one name or
    // none.
    spec.maxValue = (float) std::max (1, spec.choices.size() - 1);
    spec.defaultValue = 0.0f;
    return spec;
}
} // namespace

std::vector<ob::ParamSpec> makeRuvaParams()
{
    // The order is the order of the engine parameter vector.
    return {
        ob::makeFloatParam ("thr", "Threshold", -60.0f, 0.0f, -18.0f, "dB"),
        ob::makeFloatParam ("ratio", "Ratio", 1.0f, 20.0f, 3.0f, {}),
        ob::makeFloatParam ("att", "Attack", 0.05f, 250.0f, 10.0f, "ms"),
        ob::makeFloatParam ("rel", "Release", 10.0f, 2500.0f, 120.0f, "ms"),
        ob::makeFloatParam ("knee", "Knee", 0.0f, 24.0f, 8.0f, "dB"),
        ob::makeFloatParam ("makeup", "Make-up", -12.0f, 24.0f, 0.0f, "dB"),
        ob::makeFloatParam ("range", "Range", 0.0f, 60.0f, 60.0f, "dB"),
        ob::makeFloatParam ("look", "Lookahead", 0.0f, 20.0f, 0.0f, "ms"),
        ob::makeFloatParam ("scf", "Side-chain low cut", 20.0f, 500.0f, 20.0f, "Hz"),
        ob::makeFloatParam ("link", "Stereo link", 0.0f, 100.0f, 100.0f, "%"),
        ob::makeFloatParam ("mix", "Mix", 0.0f, 100.0f, 100.0f, "%"),
        ob::makeFloatParam ("out", "Output", -24.0f, 24.0f, 0.0f, "dB"),
        makeModelParam(),
        ob::makeBoolParam ("autoGain", "Auto gain", true),
        ob::makeBoolParam ("autoRel", "Auto release", false),
        ob::makeBoolParam ("bypass", "Bypass", false),
    };
}
} // namespace ruva
