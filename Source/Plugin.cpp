/*
 * Assembles what the shell needs to run this product: a descriptor with the page, the host's
 * parameters and a factory that makes the engine. The factory wraps a new compressor in a
 * VeskEngine, whose map turns host values into engine values.
 */
#include "Plugin.h"

#include "Engine/RuvaEngine.h"
#include "RuvaVesk.h"

#include <BinaryData.h>
#include <ObShell/VeskEngine.h>

namespace ruva
{
ob::ProductDescriptor makeProductDescriptor()
{
    ob::ProductDescriptor descriptor;
    descriptor.pageWidth = 900;
    descriptor.pageHeight = 560;

    const auto table = makeRuvaParams();

    // makeVeskParamMap walks the same array, so host position and engine position agree on both
    // sides. Position 1, for example, is the ratio.
    for (const auto index : hostParamIndices)
        descriptor.paramSpecs.push_back (table[(size_t) index]);

    descriptor.bypassId = "bypass";
    descriptor.bypassByEngine = true;

    // The page files, through the index generated from them at build time.
    descriptor.resources = { BinaryData::namedResourceList,
                             BinaryData::namedResourceListSize,
                             BinaryData::getNamedResource,
                             BinaryData::getNamedResourceOriginalFilename };

    descriptor.engineFactory = []
    { return makeEngine(); };
    return descriptor;
}

std::unique_ptr<ob::Engine> makeEngine()
{
    auto map = makeVeskParamMap();
    auto compressor = std::make_unique<ruva::Engine>();
    return std::make_unique<ob::VeskEngine> (std::move (map), std::move (compressor));
}
} // namespace ruva
