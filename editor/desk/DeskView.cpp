/*
 * Implements what both desks share: deck painting, the header, and knobs paired with value boxes.
 * Controls are built once by addDeskControl and placed by placeKnob, which needs the current
 * scale; their callbacks find them again by index. Deck and knob images come from a shared art
 * store, and paint uses the sizes kept in rebake to choose between drawing the finished deck,
 * stretching the last one and asking for a new bake. Ending a gesture can run code that deletes
 * the view, so the gesture methods test a SafePointer after such steps and stop when it is null.
 */
#include "editor/desk/DeskView.h"

#include "editor/RoleColours.h"
#include "editor/PixelRounding.h"
#include "editor/desk/DeskText.h"
#include "editor/desk/DeskPainter.h"
#include "family/art/DrawBakedArt.h"
#include "family/art/KnobArt.h"
#include "family/art/Store.h"

#include <cmath>

namespace corvane::desk
{
namespace
{
using SafeView = juce::Component::SafePointer<DeskView>;
using SafeKnob = juce::Component::SafePointer<ostrel::family::Knob>;

constexpr float deskLightLevels[4] = { 0.0f, 1.0f, 1.3f, 2.2f };
constexpr float valueBoxWidth = 104.0f;
constexpr float valueBoxPadding = 9.0f;
constexpr float smallestKnobHalf = 48.0f;
constexpr int rebakePeriodMs = 200;
const juce::Colour noDeckColour { 0xff15171b };
constexpr float captionHalfWidth = 80.0f;
constexpr float captionKerning = 0.08f;
// The larger deck master is chosen only above this ratio: a frame 1000 wide keeps image 0 at 2000
// pixels and can take image 1 at 2002.
constexpr double largeMasterRatio = 2.001;
// The header is the first stop of the Tab key on every desk.
constexpr int headerFocusOrder = 1;

bool sizeDiffers (const int (&a)[2], int w, int h) noexcept { return a[0] != w || a[1] != h; }
void storeSize (int (&a)[2], int w, int h) noexcept
{
    a[0] = w;
    a[1] = h;
}
} // namespace

ostrel::family::Face makeDeskFace (bool isBus)
{
    ostrel::family::Face face;
    face.accent = roleAccent (isBus ? 1 : 0);

    for (size_t i = 0; i < 4; ++i)
        face.tuning[i] = deskLightLevels[i];

    face.artSet = "corvaneknobs";
    return face;
}

juce::String deskArtSet (bool isBus)
{
    return isBus ? "corvanebus" : "corvanechannel";
}

std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>
makeButtonAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, juce::Button& button)
{
    // The attachment refers to both the button and the tree, so the caller must destroy it before
    // either of them.
    return std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, parameterId, button);
}

DeskView::DeskView (CorvaneSummingAudioProcessor& p, bool bus) : processor (p), isBus (bus), face (makeDeskFace (bus))
{
    groupCaption.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    groupCaption.setWantsKeyboardFocus (true);
    groupCaption.setTooltip (isBus ? juce::String::fromUTF8 ("GROUP \u2014 this Bus's console (1-8); the Channels in the group appear below")
                                   : juce::String::fromUTF8 ("GROUP \u2014 this Channel's console (1-8); one group = one desk"));
    groupCaption.makePickAction = [this] { return makeGroupPick(); };
    rebake.delay = rebakePeriodMs;
    // An opaque component must cover its whole area, which is why paint fills with a colour when
    // it has no deck image.
    setOpaque (true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void DeskView::mouseDown (const juce::MouseEvent&)
{
    // Takes the nearest ancestor that wants the focus; with none, the click leaves the focus
    // alone.
    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (p->getWantsKeyboardFocus())
        {
            p->grabKeyboardFocus();
            return;
        }
}

DeskView::~DeskView() = default;

void DeskView::setHeaderMode (int mode)
{
    forcedHeaderMode = mode;
    // The new header has no bounds yet, so resized has to follow the rebuild.
    rebuildHeader (mode);
    resized();
}

juce::Colour DeskView::switchLabelColour (const DeskControl&)
{
    return face.lightGrey;
}

void DeskView::rebuildHeader (int mode)
{
    // An index of -1 appends the first header at the end of the children; a later one takes over
    // its predecessor's position, read before the removal.
    int index = -1;

    if (header != nullptr)
    {
        index = getIndexOfChildComponent (header.get());
        removeChildComponent (header.get());
    }

    DeskHeader::Config config { isBus, mode, headerButtonSpecs (isBus) };
    // The assignment deletes the previous header, so a pointer taken from getHeader before this
    // call must not be used after it.
    header = std::make_unique<DeskHeader> (face, std::move (config));
    headerMode = mode;

    // Each callback tests the SafePointer, so it does nothing once the view is gone.
    SafeView safe (this);

    if (isBus)
    {
        header->onPresetStep = [safe] (int delta) { if (safe != nullptr) safe->stepPreset (delta); };
        header->onPresetMenu = [safe] { if (safe != nullptr) safe->showPresetMenu(); };
    }

    header->onButton = [safe] (int i) { if (safe != nullptr) safe->headerButtonClicked (i); };
    header->onUpdateChip = [safe] {
        if (safe != nullptr && safe->onUpdateChipClicked)
            safe->onUpdateChipClicked();
    };
    header->onOptions = [safe] { if (safe != nullptr) safe->showOptionsMenu(); };

    // A new header knows nothing of earlier updates, so the stored state is handed over again.
    if (updateState.has_value())
        header->setUpdateState (*updateState);

    refreshHeaderButtons();
    header->setVisible (true);
    header->setExplicitFocusOrder (headerFocusOrder);
    // addChildComponent leaves the visibility as it was set above.
    addChildComponent (header.get(), index);
}

void DeskView::orderFocusAsRead (const std::vector<juce::Component*>& stops)
{
    int order = headerFocusOrder;

    // The header holds 1, so the first stop gets 2 and the next 3. A null entry is skipped without
    // using up a number.
    for (auto* stop : stops)
        if (stop != nullptr)
            stop->setExplicitFocusOrder (++order);
}

std::vector<juce::Component*> DeskView::controlStops (const juce::StringArray& ids) const
{
    std::vector<juce::Component*> stops;

    // The outer loop runs over the ids, so the caller's order wins over the order of creation:
    // "b", "a" gives b's knob and box, then a's. An id without a control adds nothing.
    for (const auto& id : ids)
        for (const auto& control : controls)
            if (control.id == id)
            {
                stops.push_back (control.knob.get());
                stops.push_back (control.value.get());
            }

    return stops;
}

void DeskView::showOptionsMenu()
{
    SafeView safe (this);

    // Ending the gestures may delete the view, so both the result and the pointer are checked
    // before any member is used.
    if (! finishGestures() || safe == nullptr)
        return;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());

    if (fillOptionsMenu)
        fillOptionsMenu (menu);

    auto options = juce::PopupMenu::Options();

    if (header != nullptr && header->optionsCap() != nullptr)
        options = options.withTargetComponent (header->optionsCap());

    menu.showMenuAsync (options);
}

GroupCaption::PickAction DeskView::makeGroupPick()
{
    // The handle and the counter are read now and compared when the user picks. If an ungrouped
    // instance had counter 7 when the menu opened and has 8 at the pick, the choice is dropped.
    auto& registry = processor.getRegistry();
    const auto handle = registry.getHandle (processor.getSlotIndex());
    const auto counter = processor.changeCounter.load();
    SafeView safe (this);

    return [safe, handle, counter] (int group) {
        if (safe == nullptr)
            return;

        auto& p = safe->processor;
        // A negative index means there was no slot to compare, so the change counter decides
        // instead.
        const bool stillCurrent = handle.index >= 0 ? p.getRegistry().isHandleCurrent (handle)
                                                    : p.changeCounter.load() == counter;

        if (stillCurrent)
            p.setBusIndex (group);
    };
}

void DeskView::prepareDeckArt()
{
    namespace art = ostrel::family::art;
    const float d = ostrel::family::displayScale (this);
    const int w = roundHalfEven (static_cast<float> (getWidth()) * d);
    const int h = roundHalfEven (static_cast<float> (getHeight()) * d);

    // Before the view has a usable size there is nothing worth baking.
    if (w <= 1 || h <= 1)
        return;

    auto& store = art::Store::get();
    const auto set = deskArtSet (isBus);

    if (art::canRenderHere())
        if (const auto* entry = store.findContract (set);
            entry != nullptr && entry->contract.deck.isNotEmpty() && entry->contract.frame[0] > 0)
        {
            const bool large = static_cast<double> (w) / entry->contract.frame[0] > largeMasterRatio
                               && store.hasImage (entry, entry->contract.deck, 1);
            store.loadImage (entry, entry->contract.deck, large ? 1 : 0);
        }

    // The keys carry the art set and the pixel size, so requests for different sizes or roles stay
    // apart.
    store.bake ("prepare|" + set + "|" + juce::String (w) + "x" + juce::String (h), art::deckJob (set, w, h), false);
    store.bake ("prepare|" + set + "|crops|" + juce::String (w), art::cropsPrewarmJob (set, w), true);
}

void DeskView::paint (juce::Graphics& g)
{
    namespace art = ostrel::family::art;
    auto& store = art::Store::get();
    const auto set = deskArtSet (isBus);
    // The deck is rendered at physical pixels; a scale below 1 counts as 1, so the image is never
    // smaller than the view's logical size.
    const float a = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int pw = roundHalfEven (static_cast<float> (getWidth()) * a);
    const int ph = roundHalfEven (static_cast<float> (getHeight()) * a);
    const auto now = juce::Time::getMillisecondCounter();
    auto& r = rebake;

    auto stretchLast = [this, &g, &r] {
        if (! g.getClipBounds().isEmpty())
            g.drawImage (r.lastImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    };

    // Holds back a new bake while sizes keep changing. Size A at 1000 ms after a quiet spell is
    // requested at once; size B at 1050 ms is stretched from the last image and becomes due at
    // 1250 ms. The unsigned subtraction stays right when the millisecond counter wraps.
    if (sizeDiffers (r.shownSize, pw, ph) && sizeDiffers (r.bakingSize, pw, ph) && r.lastImage.isValid()
        && now - r.lastChange < static_cast<juce::uint32> (r.delay))
    {
        stretchLast();

        // Only a size not seen before restarts the wait; a repaint at the same size must not push
        // the bake further away.
        if (sizeDiffers (r.requestedSize, pw, ph))
        {
            storeSize (r.requestedSize, pw, ph);
            r.lastChange = now;
            r.startTimer (r.delay);
        }
        return;
    }

    if (sizeDiffers (r.shownSize, pw, ph))
    {
        r.lastChange = now;
        storeSize (r.requestedSize, pw, ph);
    }

    juce::Image image;
    bool queued = false;

    // Without a window there is no later repaint to count on, so the result of renderDeck is used
    // directly and no bake is queued here.
    if (getPeer() == nullptr)
        image = store.renderDeck (set, pw, ph);
    else
    {
        juce::String missing;
        {
            // The scope collects the key of an image that was not ready; it is read before the
            // scope ends and then names the bake.
            art::RequestScope scope;
            image = store.renderDeck (set, pw, ph);
            missing = scope.missingKey;
        }

        if (missing.isNotEmpty())
        {
            // The view is registered before the bake starts, so a bake that finishes quickly finds
            // it waiting.
            store.addPendingRepaint (this, getLocalBounds());
            store.bake (missing, art::deckJob (set, pw, ph), false);
            queued = true;
        }
    }

    if (queued)
    {
        // Remembering the size lets the next paint at this size pass the waiting test above and
        // ask the store again.
        storeSize (r.bakingSize, pw, ph);

        if (r.lastImage.isValid())
            stretchLast();
        else
        {
            const auto* entry = store.findContract (set);
            // A fully transparent mean colour counts as not set, since it would leave the opaque
            // view uncovered.
            const bool usable = entry != nullptr && entry->contract.mean.getAlpha() != 0;
            g.setColour (usable ? entry->contract.mean : noDeckColour);
            g.fillRect (getLocalBounds());
        }
        return;
    }

    // An invalid image is stored too; the next size change then has nothing to stretch and goes
    // straight to the store.
    r.lastImage = image;
    storeSize (r.shownSize, pw, ph);
    // A size of 0 by 0 means that no bake is pending.
    storeSize (r.bakingSize, 0, 0);

    if (image.isValid())
        drawDeckImage (g, image, a);
    else
    {
        // Opaque without an image (no contract, a missing or undecodable master, a failed
        // bake): the contract's mean colour stands in, as it does for a pending bake.
        const auto* entry = store.findContract (set);
        const bool usable = entry != nullptr && entry->contract.mean.getAlpha() != 0;
        g.setColour (usable ? entry->contract.mean : noDeckColour);
        g.fillRect (getLocalBounds());
    }
}

void DeskView::drawDeckImage (juce::Graphics& g, const juce::Image& image, float a)
{
    ostrel::family::drawImageCrisp (g, image, a, 0.0f, 0.0f);
}

// Captions are drawn after the children, so a knob whose bounds reach over its caption does not
// hide it.
void DeskView::paintOverChildren (juce::Graphics& g)
{
    const float s = scale;
    const DeskPainter painter (g, s);

    for (const auto& control : controls)
    {
        if (control.caption.isEmpty())
            continue;

        const float cx = control.centre.x, cy = control.centre.y + control.captionOffset;
        // A slightly enlarged box for the clip test, so that rounding cannot skip a visible
        // caption. At scale 1 and centre 100 it starts at 19 and is 162 wide, around a text area
        // of 160.
        const juce::Rectangle<int> area (roundHalfEven ((cx - captionHalfWidth) * s) - 1, roundHalfEven ((cy - 12.0f) * s) - 1,
                                         roundHalfEven (2.0f * captionHalfWidth * s) + 2, roundHalfEven (24.0f * s) + 2);

        if (! g.clipRegionIntersects (area))
            continue;

        painter.text (control.caption, cx - captionHalfWidth, cy - 10.0f, 2.0f * captionHalfWidth, 20.0f,
                      juce::Justification::centred, deskFont (control.captionSize * s, false, captionKerning),
                      switchLabelColour (control));
    }

    for (const auto& caption : keyCaptions)
        caption.paint (g, face, s, 0.0f, 0.0f);
}

ostrel::family::Knob* DeskView::addDeskControl (const juce::String& id, const ControlSpec& spec, const ControlCaption& caption)
{
    auto* parameter = processor.parameters.getParameter (id);

    // The desks pass only ids they declare; an unknown one builds nothing rather than
    // binding a control to no parameter.
    if (parameter == nullptr)
        return nullptr;

    DeskControl entry;
    entry.id = id;
    entry.caption = caption.text;
    entry.captionOffset = caption.captionOffset;
    entry.valueOffset = caption.valueOffset;
    entry.valueSize = caption.valueSize;
    entry.captionSize = caption.captionSize;

    entry.value = std::make_unique<DeskValue> (*parameter, spec.title, spec.valueToText);

    if (spec.hasStepSpec)
        entry.value->setStepSpec (spec.stepSpec);

    entry.knob = std::make_unique<ostrel::family::Knob> (face, spec, processor.parameters, id);

    // The callback keeps the index and not an address, because the vector moves its entries as it
    // grows. Controls must therefore not be removed or reordered after they are added.
    const size_t index = controls.size();
    SafeView safeView (this);
    SafeKnob safeKnob (entry.knob.get());

    entry.knob->onInteract = [safeView, index] {
        if (safeView != nullptr)
            safeView->controlAdjustStarted (index);
    };
    // The box ends only its own knob's gesture; the SafePointer covers a knob that is already
    // gone.
    entry.value->onAdjustStart = [safeKnob] {
        if (safeKnob != nullptr)
            safeKnob->slider.finishGesture();
    };

    addAndMakeVisible (*entry.knob);
    addAndMakeVisible (*entry.value);
    // The knob and the box live on the heap, so moving the entry does not change the addresses
    // registered as children.
    controls.push_back (std::move (entry));
    return controls.back().knob.get();
}

// Runs when knob `index` starts to move. Its own box gives up its edit and coalesced gesture, then
// the other controls are finished completely. The knob's own slider is left alone, as its gesture
// is the one now beginning.
void DeskView::controlAdjustStarted (size_t index)
{
    SafeView safe (this);
    auto& own = *controls[index].value;

    own.cancelEditing();

    if (safe == nullptr)
        return;

    own.getCoalescer().endGesture();

    for (size_t i = 0; i < controls.size(); ++i)
    {
        if (safe == nullptr)
            return;

        if (i != index && ! finishControl (controls[i]))
            return;
    }

    if (safe != nullptr && controls[index].onAdjustStart)
    {
        // The copy keeps the function alive while it runs, even if it deletes the view or replaces
        // the stored callback.
        auto callback = controls[index].onAdjustStart;
        callback();
    }
}

bool DeskView::finishControl (DeskControl& control)
{
    // Each step below may notify listeners that delete the view, so the pointer is tested before
    // the control is touched again.
    SafeView safe (this);
    control.value->getCoalescer().endGesture();

    if (safe == nullptr)
        return false;

    control.value->cancelEditing();

    if (safe == nullptr)
        return false;

    // The knob gets its own SafePointer because it could disappear while the view remains; its
    // steps are then skipped and the result is still true.
    SafeKnob knob (control.knob.get());

    if (knob != nullptr)
        knob->valueText.getCoalescer().endGesture();

    if (safe == nullptr)
        return false;

    if (knob != nullptr)
        knob->valueText.cancelEditing();

    if (safe != nullptr && knob != nullptr)
        knob->slider.finishGesture();

    return safe != nullptr;
}

bool DeskView::finishControlGestures()
{
    SafeView safe (this);

    // A false result returns before the loop condition reads `controls` again, which would no
    // longer exist.
    for (size_t i = 0; i < controls.size(); ++i)
        if (! finishControl (controls[i]) || safe == nullptr)
            return false;

    return true;
}

void DeskView::addKeyCaption (juce::Button& button, const juce::String& region, int keyIndex, const juce::String& text,
                              float size, std::function<bool()> isLit)
{
    moveTextToTitle (button);
    keyCaptions.push_back ({ &button, deskArtSet (isBus), region, keyIndex, text, size, std::move (isLit) });
}

// Sets the knob's bounds from its art, label and value text, then places the value box below or
// above by its offset. All inputs are design pixels and are multiplied by the scale here.
void DeskView::placeKnob (size_t index, juce::Point<float> c)
{
    auto& control = controls[index];
    auto& knob = *control.knob;
    const auto& spec = knob.spec;
    const float s = scale;

    control.centre = c;
    knob.uiScale = s;
    knob.centre = juce::Point<float> (c.x * s, c.y * s);

    const auto* art = ostrel::family::art::Store::get().knobSpec (face.artSet, spec.px);
    // Without art the frame side is taken as 1.5 times the knob size: 60 gives 90.
    const float f = art != nullptr ? art->frame : 1.5f * static_cast<float> (spec.px);
    const float a = spec.labelOffsetOrDefault();
    const float b = spec.valueOffsetOrDefault();

    const float top = spec.showLabel ? a - spec.labelSize : 0.0f;
    const float bottom = spec.showValue ? spec.valueSize / 2.0f + b + 8.0f : 0.0f;
    // The bounds must hold the whole frame plus one pixel, and the label and value when shown. A
    // frame of 90 with neither gives m = 46, half = 48 by the minimum width and t = -46, so an
    // area 96 by 92 around the centre.
    const float m = f / 2.0f + 1.0f;
    const float half = std::max (smallestKnobHalf, m);
    const float t = std::min (top, -f / 2.0f - 1.0f);

    const auto bounds = juce::Rectangle<float> ((c.x - half) * s, (c.y + t) * s, 2.0f * half * s, (std::max (bottom, m) - t) * s)
                            .getSmallestIntegerContainer();

    // setBounds does not call resized for unchanged bounds, yet the scale or centre inside them
    // may have changed.
    if (bounds == knob.getBounds())
        knob.resized();
    else
        knob.setBounds (bounds);

    if (knob.getPeer() == nullptr && art != nullptr)
        prebakeKnob (control, f);

    auto& box = *control.value;
    const float boxHeight = (control.valueSize + valueBoxPadding) * s;
    // The box sits on whole pixels while its text keeps the exact centre. At scale 1.25 and c.x
    // 101 the left edge is 61.25, rounded to 61, and centreX becomes 65.25.
    const int x = roundHalfEven (s * c.x - valueBoxWidth / 2.0f * s);
    const int y = roundHalfEven ((c.y + control.valueOffset) * s - boxHeight / 2.0f);

    // These fields are set before setBounds because the box's resized reads them; the explicit
    // call after it covers an unchanged size.
    box.valueSize = control.valueSize;
    box.scale = s;
    box.accent = face.accent;
    box.centreX = s * c.x - static_cast<float> (x);
    box.centreY = (c.y + control.valueOffset) * s - static_cast<float> (y);
    box.setBounds (x, y, roundHalfEven (valueBoxWidth * s), roundHalfEven (boxHeight));
    box.resized();
    box.repaint();
}

void DeskView::prebakeKnob (const DeskControl& control, float frameSide)
{
    namespace art = ostrel::family::art;
    auto& store = art::Store::get();
    auto& knob = *control.knob;
    const auto* spec = store.knobSpec (face.artSet, knob.spec.px);

    if (spec == nullptr)
        return;

    // Maps the slider's position to a frame, the last one being frames - 1: a proportion of 0.5
    // with 101 frames gives frame 50.
    const auto proportion = static_cast<float> (knob.slider.valueToProportionOfLength (knob.slider.getValue()));
    const int frame = roundHalfEven (proportion * static_cast<float> (spec->frames - 1));
    // A display scale of 2, a view scale of 1.25 and a frame side of 90 give 225 pixels.
    const int pixels = roundHalfEven (ostrel::family::displayScale (&knob) * scale * frameSide);

    if (pixels <= 1)
        return;

    if (art::canRenderHere())
        store.prewarmKnob (face.artSet, knob.spec.px, pixels, false);

    // The style takes light level 1 before level 0, so changing the order in deskLightLevels also
    // changes the knobs baked here.
    const art::LightStyle style { face.accent.getARGB(), face.tuning[1], face.tuning[0], 1.0f };
    // The key names the size, frame and style, so a different knob position or accent asks for its
    // own bake.
    const auto key = "prepare|" + face.artSet + "|knob|" + juce::String (knob.spec.px) + "|" + juce::String (pixels) + "|"
                     + juce::String (frame) + art::styleKey (style);
    store.bake (key, art::makeKnobBakeJob (face.artSet, knob.spec.px, frame, style, pixels, false), false);
}
} // namespace corvane::desk
