/*
 * Uses isEmbeddedPageAddress to admit navigations and returns false to suppress JUCE's error page.
 */
#include "PageBrowser.h"

#include "ResourceProvider.h"

namespace ob
{
bool PageBrowser::pageAboutToLoad (const juce::String& newURL)
{
    return isEmbeddedPageAddress (newURL);
}

bool PageBrowser::pageLoadHadNetworkError (const juce::String&)
{
    return false;
}
} // namespace ob
