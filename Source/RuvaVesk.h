#pragma once

#include <ObShell/ParamMap.h>

namespace ruva
{
/** This edition's map: six host values onto the compressor's sixteen, the rest fixed. */
ob::ParamMap makeVeskParamMap();
} // namespace ruva
