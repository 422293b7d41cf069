#pragma once

#include "ui-toolkit/services/SharedSettingsFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace moskin7::ui
{
// Keeps one editor window's size across runs and displays: restores the size remembered
// for the editor id, fits it to the display, watches whether the host follows a resize,
// saves the user's size once the mouse is let go and refits when the work area changes.
// Message thread only.
class EditorSize : public juce::ComponentListener, public juce::Timer
{
public:
    struct Size
    {
        int width = 0, height = 0;
        bool operator== (const Size& o) const noexcept { return width == o.width && height == o.height; }
        bool operator!= (const Size& o) const noexcept { return ! operator== (o); }
    };

    EditorSize (juce::Component& editor, const juce::String& editorId, int defaultWidth, int defaultHeight);
    ~EditorSize() override;

    void restore();
    void save();
    Size constrain (Size size) const;
    std::optional<Size> getDisplayArea() const;
    Size fitToDisplay (Size size, Size area) const;
    bool applySize (Size size, bool saveAfter);
    bool checkHostReply (double nowMs);
    void scheduleTimer();

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void timerCallback() override;

    juce::String widthKey() const { return "editor." + editorId + ".width"; }
    juce::String heightKey() const { return "editor." + editorId + ".height"; }

    bool isAwaitingHost() const noexcept { return awaitingHost; }
    bool isDirty() const noexcept { return dirty; }

    static const juce::String fittedStatus, minimumExceedsStatus, hostAdjustedStatus, hostKeptStatus;

    juce::Component& editor;
    const int defaultWidth, defaultHeight;
    juce::String statusText;

    // Milliseconds of the high-resolution counter, and whether a mouse button is held:
    // replaced by tests that need exact boundaries.
    std::function<double()> clock;
    std::function<bool()> mouseButtonDown;

private:
    struct HostWait
    {
        Size oldSize, oldParentSize, target;
        double deadline = 0;
        bool saveAfter = false;
    };

    Size editorSize() const noexcept { return { editor.getWidth(), editor.getHeight() }; }
    std::optional<Size> parentSize() const;
    bool setEditorSizeGuarded (Size size);

    const juce::String editorId;
    std::shared_ptr<detail::SharedSettingsFile> settings;
    Size lastSaved;
    std::optional<Size> displayArea;
    std::optional<Size> requested;
    HostWait wait;
    bool awaitingHost = false;
    juce::String statusAfterResize;
    bool restored = false, applying = false, dirty = false, dying = false;
    // A failed save is retried after 1000 ms, not at the 300 ms of a fresh change.
    bool retryPending = false;

    juce::WeakReference<EditorSize>::Master masterReference;
    friend class juce::WeakReference<EditorSize>;

    JUCE_DECLARE_NON_COPYABLE (EditorSize)
};
} // namespace moskin7::ui
