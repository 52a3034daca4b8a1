#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace ob
{
/** The editor's browser view. The bridge obeys whatever document the view shows, so the view
    goes nowhere but the embedded page: every navigation away from the resource-provider root
    is refused and the page stays. */
class PageBrowser final : public juce::WebBrowserComponent
{
public:
    using juce::WebBrowserComponent::WebBrowserComponent;

    bool pageAboutToLoad (const juce::String& newURL) override;

    /** Network errors cannot happen under the root; JUCE's fallback text page is refused anyway. */
    bool pageLoadHadNetworkError (const juce::String& errorInfo) override;
};
} // namespace ob
