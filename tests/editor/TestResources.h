#pragma once

#include <ObShell/ProductDescriptor.h>

#include <juce_core/juce_core.h>

namespace ob::test
{
/** A small embedded-file table for the resource provider's tests: resource names (generated
    style) beside their original file names, one pair sharing an original name. */
ResourceTable smallResourceTable();

/** The tests' own page (tests/editor/page), read from the source tree once, as a table of the
    kind the generated index gives. */
ResourceTable testPageTable();

/** The text of an embedded file, by its original file name; empty when the table lacks it. */
juce::String embeddedText (const ResourceTable& table, const juce::String& fileName);

/** Whether the table holds a file of this original name. */
bool isEmbedded (const ResourceTable& table, const juce::String& fileName);

/** Every file the table's index.html names (script sources, style-sheet links) and that its
    style sheets name (url(...) other than data: addresses and fragments), once each, in the
    order met. */
juce::StringArray filesNamedByPage (const ResourceTable& table);

/** Whether a page file is in the repository's web folders (Source/web, Shared/web): a file the
    markup names may be missing from the index only while it is not written yet. */
bool isWrittenPageFile (const juce::String& fileName);
} // namespace ob::test
