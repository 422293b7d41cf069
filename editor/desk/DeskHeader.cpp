/*
 * Builds the header's click caps, fits them to the available width and tracks which buttons are
 * lit and whether an update is offered. Changes to the size, scale or update state end in
 * relayout, which picks a layout, stores it with the chip's label and then places the caps by it.
 * Clicks travel the other way, from a cap through its lambda to the owner's callback.
 */
#include "editor/desk/DeskHeader.h"

#include "editor/desk/DeskHeaderTuning.h"
#include "editor/PixelRounding.h"

#include <algorithm>

namespace corvane::desk
{
using namespace deskheader;

DeskHeader::DeskHeader (ostrel::family::Face f, Config c) : face (std::move (f)), config (std::move (c))
{
    setTitle ("Corvane Summing header");

    // The three preset caps exist only for a Bus and stay null otherwise, so other code has to
    // check before using them.
    if (config.isBus)
    {
        // The callback is looked up at click time, so the owner can assign it after construction;
        // an unset one does nothing.
        previous = makeCap ("Previous preset", "Previous preset", [this] { if (onPresetStep) onPresetStep (-1); });
        next = makeCap ("Next preset", "Next preset", [this] { if (onPresetStep) onPresetStep (1); });
        presets = makeCap ("Presets", "Presets\nBrowse, save and manage presets.", [this] { if (onPresetMenu) onPresetMenu(); });
    }

    for (size_t i = 0; i < config.buttons.size(); ++i)
    {
        const int index = static_cast<int> (i);
        auto cap = makeCap (config.buttons[i].label, config.buttons[i].tooltip, [this, index] { if (onButton) onButton (index); });
        cap->setToggleable (true);
        buttonCaps.push_back (std::move (cap));
    }

    litButtons.assign (config.buttons.size(), false);

    chip = makeCap ("Update", {}, [this] { if (onUpdateChip) onUpdateChip(); });
    chip->setVisible (false);
    chip->setWantsKeyboardFocus (false);

    options = makeCap ("Options", "Options\nWindow size, settings and help.", [this] { if (onOptions) onOptions(); });
    // Runs last because placeCaps uses the Options cap and the button caps without a null check.
    relayout();
}

DeskHeader::~DeskHeader()
{
    // The caps' lambdas point into this header, so the caps are released while its other members
    // still exist.
    buttonCaps.clear();
    options.reset();
    chip.reset();
    presets.reset();
    next.reset();
    previous.reset();
}

std::unique_ptr<Cap> DeskHeader::makeCap (const juce::String& name, const juce::String& tooltip, std::function<void()> click)
{
    auto cap = std::make_unique<Cap> (name);
    cap->setTooltip (tooltip);
    cap->onClick = std::move (click);
    cap->onVisualChange = [this] { repaint(); };
    // The unique_ptr is moved to the caller, but the cap's address stays the same, and the lambda
    // is held by the cap it points to.
    auto* raw = cap.get();
    cap->paintFocus = [this, raw] (juce::Graphics& g) {
        const auto r = raw->getLocalBounds().toFloat().reduced (2.5f);
        g.setColour (face.grey.withAlpha (focusRingAlpha));
        g.drawRoundedRectangle (r.withWidth (std::max (0.0f, r.getWidth())).withHeight (std::max (0.0f, r.getHeight())),
                                3.0f * scale, 1.0f);
    };
    addAndMakeVisible (*cap);
    return cap;
}

Cap* DeskHeader::buttonCap (int index) const
{
    return index >= 0 && index < static_cast<int> (buttonCaps.size()) ? buttonCaps[static_cast<size_t> (index)].get() : nullptr;
}
// Tries up to three layouts, stopping at the first that fits: the long chip text, the short one if
// it reads differently in capitals, then, on a Bus, a narrower Presets box. The last one tried is
// used even if it does not fit.
void DeskHeader::relayout()
{
    auto l = computeLayout (0, defaultPresetsWidth);
    const bool shortDiffers = chipShown && chipText (1).toUpperCase() != chipText (0).toUpperCase();

    if (! l.fits && shortDiffers)
        l = computeLayout (1, defaultPresetsWidth);

    // Slack was measured with the default box width, so a slack of -20 makes the box 20 narrower
    // than the default, but not below the smallest width.
    if (! l.fits && config.isBus)
        l = computeLayout (l.chipTextForm, std::max (smallestPresetsWidth, l.slack + defaultPresetsWidth));

    currentLayout = l;
    chipLabel = chipShown ? chipText (l.chipTextForm) : juce::String();
    placeCaps();
}

juce::Rectangle<int> DeskHeader::designToPixels (float x, float y, float w, float h) const
{
    return { roundHalfEven (x * scale), roundHalfEven (y * scale), roundHalfEven (w * scale), roundHalfEven (h * scale) };
}

void DeskHeader::placeCaps()
{
    const auto& l = currentLayout;

    if (config.isBus)
    {
        // The three click areas meet without overlap: previous covers -9 to 8 from presetsLeft,
        // next 8 to 25, and Presets runs from 25 to 2 past presetsRight.
        previous->setBounds (designToPixels (l.presetsLeft - 9.0f, 10.0f, 17.0f, 28.0f));
        next->setBounds (designToPixels (l.presetsLeft + 8.0f, 10.0f, 17.0f, 28.0f));
        presets->setBounds (designToPixels (l.presetsLeft + 25.0f, 8.0f, l.presetsRight - l.presetsLeft - 23.0f, 32.0f));
    }

    for (size_t i = 0; i < buttonCaps.size(); ++i)
    {
        const auto [left, right] = l.buttonRanges[i];
        // Widens the click area by 7 on each side: a range of 100 to 160 becomes 93 to 167.
        buttonCaps[i]->setBounds (designToPixels (left - 7.0f, 10.0f, right - left + 14.0f, 28.0f));
    }

    if (chipShown)
        chip->setBounds (designToPixels (l.chipLeft - 4.0f, 10.0f, l.chipRight - l.chipLeft + 8.0f, 28.0f));

    options->setBounds (designToPixels (designWidth() - 44.0f, 8.0f, 40.0f, 32.0f));

    // The Tab key reads the header as the eye does, left to right, whatever the caps'
    // heights (the framework would order them by their top edges first).
    std::vector<Cap*> caps { previous.get(), next.get(), presets.get(), chip.get(), options.get() };
    for (auto& cap : buttonCaps)
        caps.push_back (cap.get());
    // Removes the null preset caps before the sort, whose comparison dereferences each pointer.
    caps.erase (std::remove (caps.begin(), caps.end(), nullptr), caps.end());
    std::stable_sort (caps.begin(), caps.end(), [] (const Cap* a, const Cap* b) { return a->getX() < b->getX(); });

    // Numbering starts at 1 because JUCE takes 0 to mean that no explicit order is set.
    for (size_t i = 0; i < caps.size(); ++i)
        caps[i]->setExplicitFocusOrder (static_cast<int> (i) + 1);
}

void DeskHeader::layout (int x, int y, int width, float newScale)
{
    scale = std::max (newScale, 0.1f);
    const juce::Rectangle<int> bounds (x, y, width, std::max (0, roundHalfEven (designHeight * scale)));

    // Setting unchanged bounds would not trigger resized, yet the scale or the width override may
    // have changed.
    if (bounds == getBounds())
    {
        relayout();
        repaint();
    }
    else
        setBounds (bounds);
}

void DeskHeader::resized()
{
    relayout();
}

// Lights button n and turns off the others in its group, leaving other groups alone; an index out
// of range is ignored. The toggle state is set without a notification, so lighting a button is not
// reported as a click.
void DeskHeader::setLitButton (int n)
{
    if (n < 0 || n >= static_cast<int> (config.buttons.size()))
        return;

    const int group = config.buttons[static_cast<size_t> (n)].group;

    for (size_t i = 0; i < config.buttons.size(); ++i)
    {
        if (config.buttons[i].group != group)
            continue;

        const bool lit = static_cast<int> (i) == n;

        if (litButtons[i] != lit)
        {
            litButtons[i] = lit;
            buttonCaps[i]->setToggleState (lit, juce::dontSendNotification);
            repaint();
        }
    }
}

void DeskHeader::setUpdateState (const UpdateState& s)
{
    // The stateApplied flag lets the first state through even when it equals the default one.
    if (stateApplied && appliedState == s)
        return;

    appliedState = s;
    stateApplied = true;
    chipShown = s.isOffered();
    chip->setVisible (chipShown);

    if (chipShown)
    {
        chip->setInterceptsMouseClicks (true, false);
        chip->setWantsKeyboardFocus (true);
        chip->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        chip->setDescription ("Update " + s.latest);
        chip->setTooltip ("Update\nVersion " + s.latest
                          + " is out. Click for Download, or Later to put this notice off until the next version.");
    }

    // Has to follow the change of chipShown, which relayout reads to choose the chip's text and to
    // place its cap.
    relayout();
    repaint();
}
} // namespace corvane::desk
