/*
 * Computes the sheet's geometry and paints its panel and body. resized() derives the scale from
 * the editor's size, centres the panel, then chooses between two columns and one scrolling column.
 * The layout helpers stack their blocks from top to bottom, using a returned bottom edge to place
 * the next one. The areas they store are read later by the painting code, so a change of content
 * that affects the layout has to pass through layOutAgain().
 */
#include "midi-learn/sheet/ControllerSheet.h"

namespace ostrel::midi
{
namespace
{
// Alpha of a disabled mapping field; of the field highlight colour.
constexpr float disabledFieldAlpha = 0.35f;
constexpr juce::uint8 highlightAlpha = 0x73;
} // namespace

void ControllerSheet::layOutAgain()
{
    // Content can change before the sheet has a size; the layout then waits for the first real
    // resize.
    if (getWidth() > 0)
        resized();
}

void ControllerSheet::resized()
{
    const auto baseW = (double) std::max (1, editorSize.defaultWidth);
    const auto baseH = (double) std::max (1, editorSize.defaultHeight);
    // The tighter side decides. A default of 800 x 600 in an editor of 1200 x 750 gives min (1.25,
    // 1.5) = 1.25, which is then held between minScale and maxScale.
    const auto r = (float) std::min (editor.getHeight() / baseH, editor.getWidth() / baseW);
    look.scale = r < look.style.minScale ? look.style.minScale : std::min (r, look.style.maxScale);

    cancelLearnWord.setVisible (false);
    cancelLearnWord.setBounds ({});

    const int W = getWidth(), H = getHeight();
    // The margin is a sixteenth of the width, at least 8 pixels, with an upper limit. A width of
    // 320 gives 20 before that limit; a width of 100 gives 8.
    const int mx = std::min (std::max (W / 16, 8), S (32));
    const int pw = std::min (std::max (W - 2 * mx, 1), S (880));
    const int my = std::min (std::max (H / 16, 8), S (32));
    const int ph = std::min (std::max (H - 2 * my, 1), S (560));
    panelArea = { (W - pw) / 2, (H - ph) / 2, pw, ph };

    const int pad = std::min (std::max (pw / 20, 10), S (24));
    const int iw = std::max (pw - 2 * pad, 0);
    const int x0 = panelArea.getX() + pad;
    // The title height cannot exceed the panel height, so rest does not become negative.
    const int th = std::min (std::min (std::max (ph / 8, 30), S (52)), std::max (ph, 0));
    int rest = std::max (ph, 0) - th;

    const int cw = std::min (iw, S (8) + closeWord.preferredWidth());
    closeWord.setBounds (x0 + iw - cw, panelArea.getY(), cw, th);
    titleArea = { x0, panelArea.getY(), iw - cw, th };

    rest -= std::min (rest, S (8));
    viewport.setBounds (x0, panelArea.getY() + th, iw, rest);

    const int barThickness = std::max (S (6), 4);
    viewport.setScrollBarThickness (barThickness);
    deviceViewport.setScrollBarThickness (barThickness);
    list.getViewport()->setScrollBarThickness (barThickness);

    // setRowHeight() updates the list's content, so it is skipped when the height is unchanged.
    if (list.getRowHeight() != S (32))
        list.setRowHeight (S (32));

    styleFields();

    wide = iw >= S (640) && rest >= S (400);

    if (wide)
    {
        // In two columns the body is as tall as the viewport, so the outer viewport has nothing to
        // scroll.
        body.setBounds (body.getX(), body.getY(), iw, rest);
        searchField.setVisible (true);
        layoutWide();
    }
    else
    {
        layoutNarrowBody (iw, rest);
    }

    placeDeviceButtons();

    // The alpha is set here because setEditorEnabled() and updateMappingEditor() both finish with
    // a layout after enabling or disabling fields.
    for (auto* field : { &ccField, &channelField, &fromField, &toField })
        field->setAlpha (field->isEnabled() ? 1.0f : disabledFieldAlpha);

    body.repaint();
    repaint();
}

void ControllerSheet::styleFields()
{
    const auto& style = look.style;
    // Fonts are reapplied on the first pass and when the scale changes, not on each layout.
    const bool rescale = ! juce::approximatelyEqual (look.scale, previousScale) || ! fontsApplied;
    previousScale = look.scale;

    for (auto* field : { &searchField, &ccField, &channelField, &fromField, &toField })
    {
        field->setColour (juce::TextEditor::textColourId, style.brightText);
        field->setColour (juce::CaretComponent::caretColourId, style.brightText);
        field->setColour (juce::TextEditor::highlightedTextColourId, style.brightText);
        field->setColour (juce::TextEditor::backgroundColourId, style.fieldColour);
        field->setColour (juce::TextEditor::outlineColourId, style.lineColour);
        field->setColour (juce::TextEditor::focusedOutlineColourId, style.mutedText);
        field->setColour (juce::TextEditor::highlightColourId, style.dimColour.withAlpha (highlightAlpha));
        field->setBorder (juce::BorderSize<int> (1));

        const int left = field == &searchField ? S (12) : S (8);

        // A changed indent re-lays and repaints the field.
        field->setIndents (left, 0);

        if (rescale)
            field->applyFontToAllText (look.font (field == &searchField ? nameKind : valueKind));
    }

    searchField.setTextToShowWhenEmpty ("Search " + juce::String ((int) controls.size()) + " controls", style.mutedText);
    fontsApplied = true;
}

void ControllerSheet::layoutWide()
{
    const int Bw = body.getWidth(), Bh = body.getHeight();
    const int rw = std::min (Bw, S (232));
    const int e = Bw - rw - std::min (Bw - rw, S (24));
    dividerX = e - 1;
    const int lw = e - std::min (e, S (24) + 1);

    layoutList ({ 0, std::min (Bh, S (20)), lw, Bh - std::min (Bh, S (20)) }, true, true);

    const int hs = windowSizeStatus.isNotEmpty() ? S (20) : 0;
    const bool toggleRow = toggleWord.isEnabled() || toggleWord.getToggleState();
    // 226 is the height layoutMapping() needs with a note: 36 + 30 for heading and name, 3 * 32
    // for the fields, 32 for the bits row and 32 for the note. The toggle row adds 32.
    const int hm = juce::roundToInt ((226 + (toggleRow ? 32 : 0)) * look.scale);
    const int k = windowSizeRows (rw);
    const int free = Bh - (k * S (28) + hm + 2 * (S (36) + S (22)) + S (20) + hs);
    // Whatever height is left goes to the input block, within 2 to 6. A negative remainder still
    // gives 2, so the column can then run past the body.
    const int n = juce::jlimit (2, 6, free / std::max (S (28), 1));

    const int y1 = layoutInput (Bw - rw, S (20), rw, n);
    const int y2 = layoutWindowSize (Bw - rw, S (22) + y1, rw);
    layoutMapping (Bw - rw, S (22) + y2, rw);
}

void ControllerSheet::layoutNarrowBody (int iw, int rest)
{
    int w = iw;
    int h = layoutNarrow (iw);

    // Too tall for the viewport means a scroll bar, which takes width. The second pass uses the
    // reduced width, as a narrower body can need more height.
    if (h > rest)
    {
        w = std::max (iw - viewport.getScrollBarThickness() - S (6), 1);
        h = layoutNarrow (w);
    }

    body.setBounds (body.getX(), body.getY(), w, std::max (rest, h));
}

int ControllerSheet::layoutNarrow (int W)
{
    // A negative value tells paintBody() to draw no divider.
    dividerX = -1;
    int ww = S (18);

    for (auto& [percentage, word] : windowSizeButtons)
        ww += word->preferredWidth() + S (12);

    int y;

    // The two blocks share a line when the input block would keep at least S (150); otherwise they
    // are stacked.
    if (S (150) + S (24) + ww > W)
    {
        y = layoutWindowSize (0, S (12), W);
        y = layoutInput (0, y + S (14), W, 3);
    }
    else
    {
        y = std::max (layoutWindowSize (0, S (12), ww), layoutInput (S (24) + ww, S (12), W - S (24) - ww, 3));
    }

    y += S (14);
    const bool many = controls.size() > 8;
    searchField.setVisible (many);

    // Tall enough for all rows, so the outer viewport does the scrolling. 46 is the search field
    // with its gap (32 + 14), 24 the column heads and 40 the foot. Ten rows of 32 at scale 1 with
    // search need 110 + 320 = 430. An empty list keeps one row for its text.
    const int listHeight = juce::roundToInt (((many ? 46 : 0) + 24 + 40) * look.scale)
                           + std::max ((int) rows.size(), 1) * std::max (list.getRowHeight(), 1);
    layoutList ({ 0, y, W, listHeight }, false, many);

    return layoutMapping (0, footArea.getBottom() + S (12), W) + S (12);
}

void ControllerSheet::paint (juce::Graphics& g)
{
    const auto& style = look.style;
    g.fillAll (style.scrimColour);

    const auto panel = panelArea.toFloat();
    const float radius = style.cornerRadius * look.scale;
    g.setColour (style.panelColour);
    g.fillRoundedRectangle (panel, radius);
    g.setColour (style.borderColour);
    // The half pixel puts the one pixel outline on pixel centres, which keeps it sharp.
    g.drawRoundedRectangle (panel.getX() + 0.5f, panel.getY() + 0.5f, std::max (panel.getWidth() - 1.0f, 0.0f),
                            std::max (panel.getHeight() - 1.0f, 0.0f), radius, 1.0f);

    look.drawText (g, "Controller", titleArea, titleKind, style.titleText, juce::Justification::centredLeft);

    g.setColour (style.lineColour);
    g.fillRect (panelArea.getX() + 1, titleArea.getBottom(), panelArea.getWidth() - 2, 1);
}

void ControllerSheet::paintBody (juce::Graphics& g)
{
    paintListPart (g);

    if (dividerX >= 0)
    {
        g.setColour (look.style.lineColour);
        g.fillRect (dividerX, S (20), 1, std::max (body.getHeight() - S (32), 0));
    }

    paintSections (g);
    paintMappingPart (g);
}

void ControllerSheet::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (0, 0, parent->getWidth(), parent->getHeight());

    updateWindowSizeButtons();
}
} // namespace ostrel::midi
