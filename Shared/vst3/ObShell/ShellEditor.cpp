/*
 * Shows a product's embedded web page in a plug-in window and carries data both ways between that
 * page and the processor. Page events are decoded and become parameter changes, host gestures,
 * saved UI text, engine messages or a new window size. In the other direction a timer measures how
 * the browser sits in the window and then sends the page a state message. The browser is created
 * once a native window exists, and no state goes out until the page has reported that it is ready.
 * Window size, browser scale and the processor's stored window scale are tied together through
 * resized().
 */
#include "ShellEditor.h"

#include "BrowserLibraries.h"
#include "PageBrowser.h"
#include "PageEvent.h"
#include "ProfileFolder.h"
#include "ResourceProvider.h"
#include "ShellProcessor.h"
#include "StateMessage.h"
#include "VisibleShare.h"
#include "WindowFit.h"

#include <cmath>

namespace ob
{
namespace
{
const juce::Colour backgroundColour { 0xff050506 };
const juce::Identifier pageEventId { "ob" };
const juce::Identifier stateEventId { "obState" };
} // namespace

// The browser options are built here even if no browser is ever created, so the profile folder is
// made at construction. Their handlers capture this, which holds because the editor owns the
// browser that calls them.
ShellEditor::ShellEditor (ShellProcessor& processor)
    : juce::AudioProcessorEditor (processor),
      shellProcessor (processor),
      browserOptions (makeBrowserOptions())
{
    const auto pageWidth = shellProcessor.descriptor.pageWidth;
    const auto pageHeight = shellProcessor.descriptor.pageHeight;

    setResizable (true, false);

    if (auto* constrainer = getConstrainer())
    {
        const auto limits = windowLimits (pageWidth, pageHeight);
        constrainer->setFixedAspectRatio ((double) pageWidth / (double) pageHeight);
        constrainer->setSizeLimits (limits.minWidth, limits.minHeight, limits.maxWidth, limits.maxHeight);
    }

    // Set directly: neither the limits nor the ratio apply to the first size.
    const auto size = scaledSize (pageWidth, pageHeight, firstWindowScale (shellProcessor.winScale.load(), maxFitScale()));
    // This calls resized() while browser is still null, so layoutBrowser() must accept having
    // nothing to lay out.
    setSize (size.x, size.y);

    openBrowserOnceInWindow();
}

ShellEditor::~ShellEditor()
{
    // The Timer base would stop only after this class's members are destroyed, so the ticks end
    // here first.
    stopTimer();

    // No gesture the page opened may stay open at the host.
    for (const auto& id : grabbedIds)
        if (auto* parameter = shellProcessor.valueTreeState.getParameter (id))
            parameter->endChangeGesture();
}

juce::WebBrowserComponent::Options ShellEditor::makeBrowserOptions()
{
    using Options = juce::WebBrowserComponent::Options;

    auto webView2 = Options::WinWebView2().withBackgroundColour (backgroundColour);

    // WebKitGTK (Linux) takes no profile folder from JUCE; the folder is made all the same.
    if (const auto folder = makeProfileFolder(); folder != juce::File())
        webView2 = webView2.withUserDataFolder (folder);

    // Keeping the page loaded while hidden matters because pageReady is never cleared: an unloaded
    // page would still be treated as ready.
    return Options()
        .withBackend (Options::Backend::webview2)
        .withWinWebView2Options (webView2)
        .withNativeIntegrationEnabled()
        .withKeepPageLoadedWhenBrowserIsHidden()
        .withResourceProvider ([this] (const juce::String& path)
                               { return provideResource (path); })
        .withEventListener (pageEventId, [this] (juce::var event)
                            { onPageEvent (event); });
}

// The constructor's own attempt finds no native window yet, so the browser is normally created
// from here, once the host has attached the editor.
void ShellEditor::parentHierarchyChanged()
{
    openBrowserOnceInWindow();
}

void ShellEditor::openBrowserOnceInWindow()
{
    // Repeated hierarchy changes end here, so the page is not reloaded and its state survives a
    // move to another parent.
    if (browser != nullptr || getPeer() == nullptr)
        return;

    browser = std::make_unique<PageBrowser> (browserOptions);

    // The view has opened the browser engine's libraries by now.
    keepBrowserLibrariesLoaded();

    addAndMakeVisible (*browser);
    layoutBrowser();

    // The root reaches the resource provider as "/", which serves index.html.
    browser->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());
    startTimer (timerIntervalMs);
}

void ShellEditor::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

void ShellEditor::resized()
{
    layoutBrowser();

    // An empty result leaves the previously stored window scale untouched.
    if (const auto scale = recordedWindowScale (getWidth(), shellProcessor.descriptor.pageWidth))
        shellProcessor.winScale.exchange (*scale);

    tickCount = 0;
}

void ShellEditor::layoutBrowser()
{
    if (browser == nullptr)
        return;

    // The browser's bounds are the editor's size times browserScale: at 0.5, a 900 by 660 editor
    // gives its browser 450 by 330.
    const auto size = scaledSize (getWidth(), getHeight(), browserScale);
    browser->setBounds (0, 0, size.x, size.y);
}

// During construction the editor is not showing, so the primary display decides; a later zoom uses
// the display that holds the window.
double ShellEditor::maxFitScale() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = nullptr;

    if (isShowing())
        display = displays.getDisplayForRect (getScreenBounds());

    if (display == nullptr)
        display = displays.getPrimaryDisplay();

    const auto area = display != nullptr ? std::optional (display->userArea) : std::nullopt;
    return fitScaleForArea (area, shellProcessor.descriptor.pageWidth, shellProcessor.descriptor.pageHeight);
}

void ShellEditor::timerCallback()
{
    // Measuring comes before sending, so the message of the same tick carries the new clip value.
    if (isMeasuredTick (tickCount))
        measureVisibleShare();

    ++tickCount;

    const auto loadCount = (int) shellProcessor.stateLoadCount.load();
    // The UI text goes along only after the load count has changed. The last count starts at -1
    // and the processor's at 0, so the first tick counts as a change. If the page is not ready by
    // then, sendState() drops that message and the ready event sends the text instead.
    const auto includeUi = loadCount != lastStateLoadCount;
    lastStateLoadCount = loadCount;

    sendState (includeUi);
}

void ShellEditor::measureVisibleShare()
{
    auto* peer = getPeer();

    if (peer == nullptr || browser == nullptr)
        return;

    auto* window = peer->getNativeHandle();
    const auto runtimeWindows = findBrowserWindows (descendantWindows (window));

    // Until both browser windows are found, the last scale and clip stay in force.
    if (! runtimeWindows.has_value())
        return;

    const auto share = ob::measureVisibleShare (nativeWindowWidth (window), runtimeWindows->first, runtimeWindows->second, browserScale, clip);
    browserScale = share.browserScale;
    clip = share.clip;

    // A rescale is no layout of the editor: the cadence goes on.
    if (share.rescaled)
        layoutBrowser();
}

void ShellEditor::sendState (bool includeUi)
{
    if (browser == nullptr || ! pageReady)
        return;

    const auto message = makeStateMessage (shellProcessor, clip, includeUi);
    browser->emitEventIfBrowserIsVisible (stateEventId, message.get());
}

void ShellEditor::onPageEvent (const juce::var& event)
{
    const auto decoded = decodePageEvent (event);

    switch (decoded.kind)
    {
        case PageEvent::Kind::ready:
            // A page that reports ready again gets the full state again, UI text included.
            pageReady = true;
            sendState (true);
            break;
        case PageEvent::Kind::set:
            setParameter (decoded.id, decoded.setValue());
            break;
        case PageEvent::Kind::grab:
            grabParameter (decoded.id, (bool) decoded.value);
            break;
        case PageEvent::Kind::ui:
            shellProcessor.setUiText (decoded.value.toString());
            break;
        case PageEvent::Kind::msg:
            shellProcessor.engine->onMessage (decoded.value);
            break;
        case PageEvent::Kind::zoom:
            zoomTo ((double) decoded.value);
            break;
        case PageEvent::Kind::ignored:
            break;
    }
}

void ShellEditor::setParameter (const juce::String& id, double value)
{
    const auto index = shellProcessor.indexOfParameter (id);

    // The index is checked before it is used on paramSpecs, and NaN is refused because it would
    // pass through the comparisons of the clamp below.
    if (index < 0 || ! std::isfinite (value))
        return;

    auto* parameter = shellProcessor.valueTreeState.getParameter (id);

    if (parameter == nullptr)
        return;

    const auto& spec = shellProcessor.descriptor.paramSpecs[(size_t) index];
    auto f = (float) value;
    // With a range of -24 to 24, 30 becomes 24 and -40 becomes -24.
    f = spec.minValue > f ? spec.minValue : std::min (spec.maxValue, f);

    // Hosts record automation only inside a gesture: the face's wheel, key and double-click
    // edits come without one, so such a set gets its own.
    const auto needsGesture = ! grabbedIds.contains (id);

    if (needsGesture)
        parameter->beginChangeGesture();

    // The page sends values in the parameter's own range, while the host is notified in 0 to 1.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (f));

    if (needsGesture)
        parameter->endChangeGesture();
}

// grabbedIds keeps begin and end calls paired: on, on, off for one id gives one begin and one end,
// and an off without an earlier on does nothing. setParameter() reads the same list to see whether
// a gesture is already open.
void ShellEditor::grabParameter (const juce::String& id, bool on)
{
    auto* parameter = shellProcessor.valueTreeState.getParameter (id);

    if (parameter == nullptr)
        return;

    const auto open = grabbedIds.contains (id);

    if (on && ! open)
    {
        grabbedIds.add (id);
        parameter->beginChangeGesture();
    }
    else if (! on && open)
    {
        grabbedIds.removeString (id);
        parameter->endChangeGesture();
    }
}

void ShellEditor::zoomTo (double scale)
{
    const auto s = zoomWindowScale (scale, maxFitScale());

    if (! s.has_value())
        return;

    const auto size = scaledSize (shellProcessor.descriptor.pageWidth, shellProcessor.descriptor.pageHeight, *s);
    // A changed size leads to resized(), which lays out the browser and records the new scale, so
    // neither is done here.
    setBounds (getX(), getY(), size.x, size.y);
}

// The result goes back to the browser unchanged, empty for an unknown name. Names are compared
// after cutting, so two long ones that share their first 256 characters are listed once.
std::optional<juce::WebBrowserComponent::Resource> ShellEditor::provideResource (const juce::String& path)
{
    auto resource = ob::provideResource (shellProcessor.descriptor.resources, path);

    // A page may ask for any number of missing names of any length; the first few, cut short,
    // are all a reader needs, and they keep the list and its look-up small.
    if (! resource.has_value() && unservedFiles.size() < maxUnservedFiles)
        unservedFiles.addIfNotAlreadyThere (requestedFileName (path).substring (0, maxUnservedNameLength));

    return resource;
}
} // namespace ob
