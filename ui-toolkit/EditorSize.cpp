/*
 * Restores an editor's size from the settings, fits it to the display and saves later sizes that
 * did not come from this code. Saving stays off until restore has run. When the parent has the
 * editor's size, a resize is provisional until checkHostReply sees the parent follow, the size
 * change or the deadline pass. One timer drives that wait, delayed saves and the watch for display
 * changes. Resizing can destroy this object, so a false result from setEditorSizeGuarded,
 * applySize or checkHostReply means return at once without touching members.
 */
#include "ui-toolkit/EditorSize.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace moskin7::ui
{
namespace
{
bool onMessageThread()
{
    // Without a message manager the answer is false, and asking does not create one.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

bool fits (EditorSize::Size s, EditorSize::Size area) noexcept
{
    return s.width <= area.width && s.height <= area.height;
}

juce::ComponentBoundsConstrainer* constrainerOf (juce::Component& editor)
{
    if (auto* pluginEditor = dynamic_cast<juce::AudioProcessorEditor*> (&editor))
        return pluginEditor->getConstrainer();

    return nullptr;
}
} // namespace

const juce::String EditorSize::fittedStatus ("Window fitted to this display");
const juce::String EditorSize::minimumExceedsStatus ("Minimum window size exceeds this display");
const juce::String EditorSize::hostAdjustedStatus ("Host adjusted the window size");
const juce::String EditorSize::hostKeptStatus ("Host kept the current window size");

EditorSize::EditorSize (juce::Component& e, const juce::String& id, int width, int height)
    : editor (e), defaultWidth (width), defaultHeight (height), editorId (id),
      settings (detail::getSharedSettingsFile())
{
    clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    mouseButtonDown = [] { return juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown(); };
    editor.addComponentListener (this);
}

EditorSize::~EditorSize()
{
    // Cleared first so that a resize still on the call stack sees its weak reference as null.
    masterReference.clear();
    dying = true;
    stopTimer();
    editor.removeComponentListener (this);

    // Flushes a size still waiting for its delayed save. One the host has not yet answered is
    // dropped.
    if (dirty && ! awaitingHost && onMessageThread())
        save();
}

EditorSize::Size EditorSize::constrain (Size size) const
{
    if (auto* c = constrainerOf (editor))
    {
        // The inner max keeps the range valid if a constrainer's maximum is below its minimum.
        const auto clampToLimits = [c] (Size s) {
            return Size { juce::jlimit (c->getMinimumWidth(), std::max (c->getMinimumWidth(), c->getMaximumWidth()), s.width),
                          juce::jlimit (c->getMinimumHeight(), std::max (c->getMinimumHeight(), c->getMaximumHeight()), s.height) };
        };

        size = clampToLimits (size);

        juce::Rectangle<int> bounds (editor.getX(), editor.getY(), std::max (0, size.width), std::max (0, size.height));
        // The huge limits keep screen position out of the check, and the flags describe a drag of
        // the bottom and right edges, so only the size is judged.
        const juce::Rectangle<int> limits (-268435456, -268435456, 536870912, 536870912);
        c->checkBounds (bounds, editor.getBounds(), limits, false, false, true, true);

        // checkBounds may alter the size, for instance to hold an aspect ratio, so the limits are
        // applied again.
        size = clampToLimits ({ bounds.getWidth(), bounds.getHeight() });
    }

    return { std::max (1, size.width), std::max (1, size.height) };
}

std::optional<EditorSize::Size> EditorSize::parentSize() const
{
    auto* parent = editor.getParentComponent();

    if (parent == nullptr)
        return std::nullopt;

    const auto area = editor.getLocalArea (parent, parent->getLocalBounds());

    // The parent's size counts only when its area starts at the editor's own origin; an inset
    // editor is not treated as filling its parent.
    if (area.getX() != 0 || area.getY() != 0 || area.getWidth() <= 0 || area.getHeight() <= 0)
        return std::nullopt;

    return Size { area.getWidth(), area.getHeight() };
}

std::optional<EditorSize::Size> EditorSize::getDisplayArea() const
{
    auto* peer = editor.getPeer();

    if (peer == nullptr || ! editor.isVisible() || ! editor.isShowing())
        return std::nullopt;

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (editor.getScreenBounds());

    if (display == nullptr)
        return std::nullopt;

    const auto user = display->userArea;
    // Leaves 16 free at each side and 32 above and below: a 1920 x 1080 user area becomes 1888 x
    // 1016.
    const juce::Rectangle<int> free (user.getX() + 16, user.getY() + 32,
                                     std::max (0, user.getWidth() - 32), std::max (0, user.getHeight() - 64));

    // Converts from screen to editor units, so a scale on the editor is taken into account.
    const auto local = editor.getLocalArea (nullptr, free);
    return Size { std::max (1, local.getWidth()), std::max (1, local.getHeight()) };
}

EditorSize::Size EditorSize::fitToDisplay (Size size, Size area) const
{
    const auto c = constrain (size);

    if (fits (c, area))
        return c;

    const auto t = constrain ({ std::min (c.width, area.width), std::min (c.height, area.height) });

    if (fits (t, area))
        return t;

    // Clipping each side alone was not enough, so both sides shrink by one factor, found by binary
    // search in millionths. This relies on a larger factor not fitting once a smaller one fails.
    int low = 0, high = 1000000;
    // The fallback is the smallest allowed size, which may itself exceed the area; callers test
    // the result again.
    auto best = constrain ({ 1, 1 });

    while (low <= high)
    {
        const int mid = low + (high - low) / 2;
        const double scale = mid / 1000000.0;
        // nearbyint rounds halves to even in the default rounding mode.
        const auto candidate = constrain ({ static_cast<int> (std::nearbyint (c.width * scale)),
                                            static_cast<int> (std::nearbyint (c.height * scale)) });

        if (fits (candidate, area))
        {
            best = candidate;
            low = mid + 1;
        }
        else
        {
            high = mid - 1;
        }
    }

    return best;
}

void EditorSize::restore()
{
    if (! onMessageThread())
        return;

    settings->reload();

    const auto stored = constrain ({ settings->getInt (widthKey(), defaultWidth), settings->getInt (heightKey(), defaultHeight) });
    // Taking the restored size as already saved avoids writing it straight back.
    lastSaved = stored;
    restored = true;

    displayArea = getDisplayArea();
    auto fitted = stored;

    if (displayArea)
    {
        fitted = fitToDisplay (stored, *displayArea);
        statusText = ! fits (fitted, *displayArea) ? minimumExceedsStatus : (fitted != stored ? fittedStatus : juce::String());
    }
    else
    {
        statusText.clear();
    }

    // Passing false keeps a size shrunk for this display from replacing the stored one.
    applySize (fitted, false);
}

bool EditorSize::setEditorSizeGuarded (Size size)
{
    // setBounds runs listeners synchronously, and one of them may delete this object. Meanwhile
    // `applying` makes the resize callback ignore the change.
    const juce::WeakReference<EditorSize> self (this);
    applying = true;
    editor.setBounds (editor.getX(), editor.getY(), size.width, size.height);

    if (self == nullptr)
        return false;

    applying = false;
    return true;
}

bool EditorSize::applySize (Size size, bool saveAfter)
{
    auto old = editorSize();
    auto parent = parentSize();

    // An earlier request is still unanswered, so the current size is provisional; its original
    // sizes remain the baseline to return to.
    if (awaitingHost)
    {
        old = wait.oldSize;
        parent = wait.oldParentSize;
    }

    awaitingHost = false;
    dirty = false;
    // Remembers a size set by this code so that save does not store it as a chosen one.
    requested = saveAfter ? std::nullopt : std::optional<Size> (size);
    statusAfterResize = saveAfter ? juce::String() : statusText;

    // The wait is recorded before resizing because the reply may come during setBounds. The host
    // gets 1000 ms.
    if (parent && *parent == old && size != old)
    {
        wait = { old, *parent, size, clock() + 1000.0, saveAfter };
        awaitingHost = true;
    }

    if (! setEditorSizeGuarded (size))
        return false;

    if (awaitingHost)
    {
        if (! checkHostReply (clock()))
            return false;
    }
    else
    {
        if (editorSize() != size)
            statusText = hostKeptStatus;

        dirty = saveAfter;

        if (dirty)
            save();
    }

    if (! dying)
        scheduleTimer();

    return true;
}

bool EditorSize::checkHostReply (double nowMs)
{
    if (! awaitingHost)
        return true;

    const auto current = editorSize();
    const auto parent = parentSize();

    // Settled when the editor has left the target size or the parent now matches it.
    if (current != wait.target || (parent && *parent == current))
    {
        const bool saveWanted = wait.saveAfter && current != wait.oldSize;

        if (current != wait.target)
            statusText = hostAdjustedStatus;
        // The old size also differs from the target, so this test must come second to replace the
        // adjusted text with the kept one.
        if (current == wait.oldSize)
            statusText = hostKeptStatus;

        awaitingHost = false;
        dirty = saveWanted;

        if (saveWanted)
            save();

        return true;
    }

    if (nowMs < wait.deadline)
        return true;

    awaitingHost = false;
    dirty = false;

    // The parent did not move, so the editor returns to its old size to match it. If the parent
    // took some other size, the editor is left alone.
    if (parent && *parent == wait.oldParentSize)
    {
        statusText = hostKeptStatus;
        return setEditorSizeGuarded (wait.oldSize);
    }

    return true;
}

void EditorSize::save()
{
    if (! onMessageThread() || ! restored || ! dirty || awaitingHost)
        return;

    const auto current = editorSize();
    const bool ownSize = requested && *requested == current;

    // Skips sizes set by this code, sizes the constrainer would change and sizes already stored.
    // They still count as handled, so dirty is cleared below.
    if (! ownSize && constrain (current) == current && current != lastSaved)
    {
        juce::NamedValueSet values;
        values.set (widthKey(), current.width);
        values.set (heightKey(), current.height);

        if (! settings->setValues (values))
        {
            // dirty stays set, so the timer tries again after a second. During destruction no
            // timer may be started.
            if (! dying)
            {
                retryPending = true;
                startTimer (1000);
            }

            return;
        }

        lastSaved = current;
    }

    retryPending = false;
    dirty = false;
    scheduleTimer();
}

void EditorSize::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (! restored || applying)
        return;

    // While a reply is pending, resizes are left for checkHostReply to judge.
    if (wasResized && ! awaitingHost)
    {
        // A repeat of the size this code set is not a new choice, so its status text returns and
        // nothing is saved.
        if (requested && *requested == editorSize())
        {
            statusText = statusAfterResize;
            dirty = false;
        }
        else
        {
            requested.reset();
            statusText.clear();
            dirty = true;
            retryPending = false;
        }
    }

    scheduleTimer();
}

void EditorSize::componentVisibilityChanged (juce::Component&)
{
    scheduleTimer();
}

void EditorSize::componentParentHierarchyChanged (juce::Component&)
{
    scheduleTimer();
}

void EditorSize::scheduleTimer()
{
    if (dying)
        return;

    // A pending reply comes before a pending save, and that before the display watch. Each call
    // restarts the countdown, so a run of resizes is saved only after 300 ms of quiet.
    if (awaitingHost)
        startTimer (100);
    else if (dirty)
        startTimer (retryPending ? 1000 : 300);
    else if (restored && editor.getPeer() != nullptr)
        startTimer (500);
    else
        stopTimer();
}

void EditorSize::timerCallback()
{
    if (! checkHostReply (clock()))
        return;

    // A held button may mean a resize is still in progress, so saving and refitting wait for its
    // release.
    if (mouseButtonDown() || awaitingHost)
    {
        scheduleTimer();
        return;
    }

    save();

    if (awaitingHost)
    {
        scheduleTimer();
        return;
    }

    const auto area = getDisplayArea();
    // An area appearing or vanishing counts as a change too, as when the editor is shown or
    // hidden.
    const bool changed = area.has_value() != displayArea.has_value() || (area && *area != *displayArea);

    if (! changed)
    {
        scheduleTimer();
        return;
    }

    displayArea = area;

    if (area)
    {
        const auto current = editorSize();
        const auto fitted = fitToDisplay (current, *area);
        statusText = ! fits (fitted, *area) ? minimumExceedsStatus : (fitted == current ? juce::String() : fittedStatus);

        // The refitted size is applied without saving. A false result means this object is gone,
        // so not even the timer may be touched.
        if (fitted != current && ! applySize (fitted, false))
            return;
    }

    scheduleTimer();
}
} // namespace moskin7::ui
