#pragma once

#include "ProductDescriptor.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

namespace ob
{
/** Serves the browser view's requests under the resource-provider root from the embedded files,
    matched by their original file names. Nothing is read from disk or the network. */

/** The file name a request asks for: its last path component without the query; "index.html"
    for the root. */
juce::String requestedFileName (const juce::String& path);

/** The MIME type for a file name, from its ending (any letter case). */
juce::String mimeTypeFor (const juce::String& fileName);

/** The embedded file for a request, copied, with its MIME type; nothing for an unknown name. */
std::optional<juce::WebBrowserComponent::Resource> provideResource (const ResourceTable& table, const juce::String& path);

/** Whether an address lies under the resource-provider root: the only document that may drive
    the bridge is the embedded page. */
bool isEmbeddedPageAddress (const juce::String& url);
} // namespace ob
