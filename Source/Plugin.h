#pragma once

#include <ObShell/Engine.h>
#include <ObShell/ParamSpec.h>
#include <ObShell/ProductDescriptor.h>

#include <memory>
#include <vector>

namespace ruva
{
/** The compressor's sixteen parameters, in the order of its engine parameter vector. */
std::vector<ob::ParamSpec> makeRuvaParams();

/** This product as the shell sees it: page size, host parameters, flags, files, engine factory. */
ob::ProductDescriptor makeProductDescriptor();

/** The edition engine around a new, unprepared compressor. */
std::unique_ptr<ob::Engine> makeEngine();
} // namespace ruva
