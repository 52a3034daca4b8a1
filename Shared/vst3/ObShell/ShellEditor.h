#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <optional>

namespace ob
{
class ShellProcessor;

/** The processor's window: one browser view showing the embedded page, and the two-way bridge
    between that page and the processor (page events under "ob", the state message under
    "obState"). Everything here runs on the message thread.

    The browser view is created only once the editor sits in a native window: a host may build
    an editor it never shows (to ask for its size, or on a machine with no display), and the
    browser's helper process must not start for it. Navigation and the 33 ms timer start with
    the browser view. */
class ShellEditor final : public juce::AudioProcessorEditor,
                          private juce::Timer
{
public:
    explicit ShellEditor (ShellProcessor& processor);
    ~ShellEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;

    /** Measures the visible share at its cadence, then sends the state message. */
    void timerCallback() override;

    /** The largest page scale that fits the display the editor is on (1 with no display). */
    double maxFitScale() const;

    /** One page event, as the bridge hands it over; anything malformed is ignored. */
    void onPageEvent (const juce::var& event);

    /** Builds and emits one state message; nothing before the page is ready. */
    void sendState (bool includeUi);

    /** The embedded file for a browser request under the resource-provider root. */
    std::optional<juce::WebBrowserComponent::Resource> provideResource (const juce::String& path);

    /** What the bridge has seen, for whoever watches the window from outside (the tests). */
    juce::WebBrowserComponent* getBrowser() const noexcept { return browser.get(); }
    const juce::StringArray& getGrabbedIds() const noexcept { return grabbedIds; }
    bool isPageReady() const noexcept { return pageReady; }
    int getTickCount() const noexcept { return tickCount; }
    double getBrowserScale() const noexcept { return browserScale; }
    double getClip() const noexcept { return clip; }

    /** The file names the browser asked for and the embedded files do not hold, once each: the
        first maxUnservedFiles of them, each cut to maxUnservedNameLength characters. */
    const juce::StringArray& getUnservedFiles() const noexcept { return unservedFiles; }

    static constexpr int timerIntervalMs = 33;
    static constexpr int maxUnservedFiles = 32;
    static constexpr int maxUnservedNameLength = 256;

private:
    ShellProcessor& shellProcessor;
    std::unique_ptr<juce::WebBrowserComponent> browser;
    juce::StringArray grabbedIds;
    bool pageReady = false;
    int lastStateLoadCount = -1;
    int tickCount = 0;
    double browserScale = 1.0;
    double clip = 1.0;
    juce::StringArray unservedFiles;

    // Built with the editor, used when the browser view is created.
    const juce::WebBrowserComponent::Options browserOptions;

    juce::WebBrowserComponent::Options makeBrowserOptions();
    void openBrowserOnceInWindow();
    void layoutBrowser();
    void measureVisibleShare();
    void setParameter (const juce::String& id, double value);
    void grabParameter (const juce::String& id, bool on);
    void zoomTo (double scale);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShellEditor)
};
} // namespace ob
