#pragma once

#include "Engine.h"
#include "ParamSpec.h"

#include <functional>
#include <memory>
#include <vector>

namespace ob
{
/** The page files compiled into the deliverable, with the two lookups of the generated index. */
struct ResourceTable
{
    const char* const* names = nullptr;
    int count = 0;
    const char* (*getNamedResource) (const char* resourceName, int& dataSizeInBytes) = nullptr;
    const char* (*getNamedResourceOriginalFilename) (const char* resourceName) = nullptr;
};

using EngineFactory = std::function<std::unique_ptr<Engine>()>;

/** Everything that makes the generic shell one product. */
struct ProductDescriptor
{
    int pageWidth = 900;
    int pageHeight = 660;
    std::vector<ParamSpec> paramSpecs;
    juce::String bypassId { "bypass" };
    bool bypassByEngine = false;
    bool hasSidechain = false;
    bool wantsMidi = false;
    bool isSynth = false;
    bool isMidiEffect = false;
    ResourceTable resources;
    EngineFactory engineFactory;
};
} // namespace ob
