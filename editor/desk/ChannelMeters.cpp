/*
 * Draws the meter strip of a Channel group and runs the rename box that opens over a name.
 * Painting and hit testing both map column i to roster row i, so they agree on which Channel a
 * column shows. A double-click stores that row's handle as the target; Return or loss of focus
 * sends the typed text to the registry, while Escape or hiding the strip drops it. Both endings go
 * through hideNameEditor, which clears the target.
 */
#include "editor/desk/ChannelMeters.h"

#include "editor/RoleColours.h"
#include "editor/desk/DeskColours.h"
#include "editor/desk/DeskPainter.h"
#include "editor/desk/DeskText.h"

namespace corvane::desk
{
namespace
{
// The bars end at 94 + 122 = 216, which is scaleBottom, so the dB scale and the bars line up at
// both ends; change the three together.
constexpr float barTop = 94.0f, barHeight = 122.0f, barHalfWidth = 9.0f;
constexpr float scaleBottom = 216.0f;
constexpr float nameY = 236.0f, nameWidth = 48.0f;
constexpr float nameFontSize = 9.5f, nameKerning = 0.05f;
constexpr float nameLineGap = 10.0f, nameLift = 5.0f;
constexpr float tabY = 223.0f, selfTabHalf = 12.0f, otherTabHalf = 8.0f;
constexpr float dimmedAlpha = 0.3f, dimmedTabAlpha = 0.45f;
const std::vector<int> scaleMarks { 0, 12, 24, 36, 48 };

// The nearest enclosing component that wants the keyboard focus (the editor).
juce::Component* focusOwnerAbove (juce::Component& c)
{
    // Parents that are not showing are passed over; with null the caller leaves the focus where it
    // fell.
    for (auto* p = c.getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (p->getWantsKeyboardFocus() && p->isShowing())
            return p;
    return nullptr;
}
} // namespace

bool sameHandle (const group::SlotHandle& a, const group::SlotHandle& b) noexcept
{
    // All five fields must match, so the same index with another generation counts as a different
    // target.
    return a.index == b.index && a.generation == b.generation && a.epoch == b.epoch && a.bus == b.bus && a.mode == b.mode;
}

ChannelMeters::ChannelMeters (CorvaneSummingAudioProcessor& p) : processor (p)
{
    setName ("Group meters");
    // A click on the strip must not take the focus from an open rename box: a double-click
    // on another name abandons that rename instead of committing it first.
    setMouseClickGrabsKeyboardFocus (false);
    setWantsKeyboardFocus (false);

    nameEditor.setVisible (false);
    nameEditor.onReturnKey = [this] { commitRename(); };
    nameEditor.onEscapeKey = [this] { hideNameEditor(); };
    nameEditor.onFocusLost = [this] { commitRename(); };
    addChildComponent (nameEditor);
}

ChannelMeters::~ChannelMeters() = default;

juce::Rectangle<float> ChannelMeters::nameBox (int column)
{
    // Boxes are 50 wide at a pitch of 52, centred on columnCentre: column 0 spans 49 to 99 around
    // 74, and column 1 starts at 101.
    return { static_cast<float> (column) * 52.0f + 49.0f, 226.0f, 50.0f, 28.0f };
}

void ChannelMeters::hideNameEditor()
{
    editTarget = {};

    if (nameEditor.isVisible())
    {
        // Read before the box is hidden, because hiding it takes the focus away.
        const bool hadFocus = nameEditor.hasKeyboardFocus (true);
        nameEditor.setVisible (false);

        // The meters and the desk take no focus, so the framework passes it on to the
        // desk's first cap (Options, where Return opens its menu); it goes back to the
        // editor instead, where the shortcuts work.
        if (hadFocus)
            if (auto* owner = focusOwnerAbove (*this))
                owner->grabKeyboardFocus();

        repaint();
    }
}

void ChannelMeters::commitRename()
{
    // Hiding a focused box makes it lose focus, which calls this again; the box is already
    // invisible by then, so a name is sent once and Escape sends nothing.
    if (! nameEditor.isVisible())
        return;

    // Target and text are copied first because hideNameEditor clears the target.
    const auto target = editTarget;
    const auto text = nameEditor.getText().trim();
    hideNameEditor();

    if (target.index >= 0)
        processor.getRegistry().renameInstance (target, text.toRawUTF8());
}

void ChannelMeters::visibilityChanged()
{
    if (! isVisible())
        hideNameEditor();
}

void ChannelMeters::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
        return;

    // Adds the strip's own offset to get desk pixels, then divides by the scale: at scale 2 with
    // the strip at x = 80, a click at x = 20 gives 50, inside column 0.
    const juce::Point<float> design ((e.position.x + static_cast<float> (getX())) / scale, (e.position.y + static_cast<float> (getY())) / scale);
    const int rows = static_cast<int> (roster.size());

    for (int i = 0; i < columns && i < rows; ++i)
    {
        if (! nameBox (i).contains (design))
            continue;

        // Must come before the new target is set, since it clears the target.
        hideNameEditor();
        const auto& row = roster[static_cast<size_t> (i)];
        // Keeps the handle rather than the column, so a roster refill that moves rows does not
        // redirect the rename.
        editTarget = row.handle;
        const auto box = nameBox (i);
        nameEditor.setBounds (roundHalfEven (box.getX() * scale) - getX(), roundHalfEven (box.getY() * scale) - getY(),
                              roundHalfEven (box.getWidth() * scale), roundHalfEven (box.getHeight() * scale));
        nameEditor.setText (row.name, juce::dontSendNotification);
        nameEditor.setVisible (true);
        nameEditor.grabKeyboardFocus();
        nameEditor.selectAll();
        repaint();
        return;
    }
}

void ChannelMeters::paint (juce::Graphics& g)
{
    const float s = scale;
    const DeskPainter painter (g, s, static_cast<float> (getX()), static_cast<float> (getY()));
    const auto channelAccent = juce::Colour (channelAccentArgb);

    painter.dbScale (44.0f, barTop, scaleBottom, scaleMarks, 52.0f, 512.0f);

    const auto font = deskFont (nameFontSize * s, false, nameKerning);
    const int rows = static_cast<int> (roster.size());

    for (int i = 0; i < columns; ++i)
    {
        const float c = columnCentre (i);
        const juce::Rectangle<float> bar (c - barHalfWidth, barTop, 2.0f * barHalfWidth, barHeight);

        // A column past the roster still gets an empty bar, but no name or tab.
        if (i >= rows)
        {
            painter.drawMeterBar (bar, 0.0f, juce::Colour (0x00000000), 1.0f, false);
            continue;
        }

        const auto& row = roster[static_cast<size_t> (i)];
        const auto display = juce::Colour (row.colour);
        // Mute wins over self for the bar, but self wins for the name and tab: this Channel when
        // muted shows a grey bar under accent colours.
        const auto colour = row.mute ? colours::mutedMeterGrey : (row.isSelf ? channelAccent : display);
        painter.drawMeterBar (bar, row.level, colour, row.dimmed ? dimmedAlpha : 1.0f, true);

        const bool editingThis = nameEditor.isVisible() && sameHandle (editTarget, row.handle);

        if (! editingThis)
        {
            const auto nameColour = row.isSelf ? channelAccent : (row.mute ? colours::grey : colours::captionGrey);
            painter.nameLabel (row.upperName, c, nameY, nameWidth, font, nameColour, nameLineGap, nameLift);
        }

        const float t = row.isSelf ? selfTabHalf : otherTabHalf;
        const auto tabColour = row.isSelf ? channelAccent : (row.dimmed ? display.withAlpha (dimmedTabAlpha) : display.withAlpha (1.0f));
        g.setColour (tabColour);
        g.fillRect (painter.map (c - t, tabY, 2.0f * t, 2.0f));
    }
}
} // namespace corvane::desk
