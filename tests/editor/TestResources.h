#pragma once

#include <ObShell/ProductDescriptor.h>

namespace ob::test
{
/** A small embedded-file table for the resource provider's tests: resource names (generated
    style) beside their original file names, one pair sharing an original name. */
ResourceTable smallResourceTable();

/** The tests' own page (tests/editor/page), read from the source tree once, as a table of the
    kind the generated index gives. */
ResourceTable testPageTable();
} // namespace ob::test
