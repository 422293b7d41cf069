#include "editor/desk/DeskHeader.h"

#include "editor/MakerLogo.h"
#include "editor/PixelRounding.h"
#include "editor/desk/DeskText.h"
#include "editor/desk/DeskView.h"
#include "family/DeckPart.h"
#include "family/art/DrawBakedArt.h"
#include "family/art/Store.h"

#include <cmath>

namespace corvane::desk
{
namespace
{
constexpr float busDesignWidth = 940.0f;
constexpr float channelDesignWidth = 540.0f;
constexpr float logoHeight = 16.0f;
constexpr float missingLogoAspect = 4.0f;
constexpr float titleGap = 12.0f;
constexpr float optionsReserve = 32.0f + 1.7f;
constexpr float chipGapRight = 18.0f;
constexpr float chipMarkWidth = 10.0f;
constexpr float chipChevronGap = 6.6f;
constexpr float groupGap = 14.0f;
constexpr float buttonGap = 18.0f;
constexpr float presetsGap = 30.0f;
constexpr float presetArrows = 32.0f;
constexpr float defaultPresetsWidth = 150.0f;
constexpr float smallestPresetsWidth = 64.0f;
constexpr float busTail = 14.0f + 24.0f;
constexpr float channelTail = 20.0f;
constexpr float optionsLightRadius = 1.95f;
constexpr juce::uint8 focusRingAlpha = 0xd9;
constexpr int maxLogoLevels = 8;
constexpr int tuningLightHovered = 20, tuningLightPressed = 21, tuningPit = 22;

using Cap = ostrel::family::detail::Cap;

bool capHovered (const Cap* cap) { return cap != nullptr && (cap->isOver() || cap->isDown()); }
bool capPressed (const Cap* cap) { return cap != nullptr && cap->isDown(); }

juce::Path chevron (juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
{
    juce::Path p;
    p.startNewSubPath (a);
    p.lineTo (b);
    p.lineTo (c);
    return p;
}
} // namespace

std::vector<HeaderButtonSpec> headerButtonSpecs (bool isBus)
{
    std::vector<HeaderButtonSpec> list;

    if (isBus)
    {
        list.push_back ({ "A", "A\nThe first of two settings to compare.", 0, true });
        list.push_back ({ "B", "B\nThe second of two settings to compare.", 0, true });
        list.push_back ({ "COPY", "Copy\nCopy the lit setting to the other.", 0, true });
    }

    list.push_back ({ "CHANNEL", "Channel\nMake this instance a Channel, the role for your tracks.", 1, false });
    list.push_back ({ "BUS", "Bus\nMake this instance the group's Bus, the role for your master.", 1, false });
    return list;
}

juce::String headerTitle (int mode)
{
    if (mode == 0)
        return "CORVANE SUMMING";
    if (mode == 2)
        return "CORVANE";
    return {};
}

juce::Font headerFont (float s) { return deskFont (11.0f * s, false, 0.1f); }
juce::Font headerTitleFont (float s) { return deskFont (10.5f * s, false, 0.22f); }
juce::Font headerPresetFont (float s) { return deskFont (12.5f * s); }

float capHeight (const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "H", 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getHeight();
}

juce::Image halveImage (const juce::Image& source)
{
    const auto image = source.convertedToFormat (juce::Image::ARGB);
    const int w = (image.getWidth() + 1) / 2, h = (image.getHeight() + 1) / 2;
    juce::Image half (juce::Image::ARGB, std::max (1, w), std::max (1, h), true, juce::SoftwareImageType());
    const juce::Image::BitmapData in (image, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (half, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            int sum[4] = { 0, 0, 0, 0 };

            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                {
                    const int sx = 2 * x + dx, sy = 2 * y + dy;

                    if (sx >= image.getWidth() || sy >= image.getHeight())
                        continue;

                    const auto* p = reinterpret_cast<const juce::PixelARGB*> (in.getPixelPointer (sx, sy));
                    sum[0] += p->getAlpha();
                    sum[1] += p->getRed();
                    sum[2] += p->getGreen();
                    sum[3] += p->getBlue();
                }

            auto* q = reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x, y));
            q->setARGB (static_cast<juce::uint8> ((sum[0] + 2) >> 2), static_cast<juce::uint8> ((sum[1] + 2) >> 2),
                        static_cast<juce::uint8> ((sum[2] + 2) >> 2), static_cast<juce::uint8> ((sum[3] + 2) >> 2));
        }

    return half;
}

const std::vector<juce::Image>& logoMipChain()
{
    static const std::vector<juce::Image> chain = [] {
        std::vector<juce::Image> levels;
        const auto& logo = makerLogoImage();

        if (logo.isNull())
            return levels;

        levels.push_back (logo);

        while (static_cast<int> (levels.size()) < maxLogoLevels && levels.back().getHeight() >= 4)
            levels.push_back (halveImage (levels.back()));

        return levels;
    }();
    return chain;
}

//==============================================================================
DeskHeader::DeskHeader (ostrel::family::Face f, Config c) : face (std::move (f)), config (std::move (c))
{
    setTitle ("Corvane Summing header");

    if (config.isBus)
    {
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
    relayout();
}

DeskHeader::~DeskHeader()
{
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

float DeskHeader::designWidth() const noexcept
{
    if (designWidthOverride > 0.0f)
        return designWidthOverride;
    return config.isBus ? busDesignWidth : channelDesignWidth;
}

juce::String DeskHeader::chipText (int form) const
{
    return form == 0 ? "Update " + appliedState.latest : juce::String ("Update");
}

float DeskHeader::logoWidth() const
{
    const auto& logo = makerLogoImage();
    if (logo.isNull() || logo.getHeight() <= 0)
        return logoHeight * missingLogoAspect;
    return logoHeight * static_cast<float> (logo.getWidth()) / static_cast<float> (logo.getHeight());
}

HeaderLayout DeskHeader::computeLayout (int form, float presetsBoxWidth) const
{
    using ostrel::family::textWidth;
    HeaderLayout l;
    const float w = designWidth();
    const float rightLimit = w - optionsReserve;
    const auto font = headerFont();

    l.chipTextForm = form;
    l.chipRight = rightLimit - chipGapRight;
    l.chipLeft = l.chipRight;

    if (chipShown)
    {
        const float content = textWidth (font, chipText (form).toUpperCase()) + chipMarkWidth + capHeight (font) * 0.8f * 0.5f
                              + chipChevronGap;
        l.chipLeft = l.chipRight - content;
    }

    l.buttonRanges.assign (config.buttons.size(), { 0.0f, 0.0f });
    float e = l.chipLeft;
    bool haveGroup = false;
    int group = 0;

    for (int i = static_cast<int> (config.buttons.size()) - 1; i >= 0; --i)
    {
        const auto& b = config.buttons[static_cast<size_t> (i)];

        if (b.leftSide)
            continue;

        float m;

        if (haveGroup && b.group == group)
            m = e - buttonGap;
        else
        {
            e -= groupGap;
            l.separators.push_back (e);
            group = b.group;
            haveGroup = true;
            m = e - groupGap;
        }

        const float bw = textWidth (font, b.label);
        l.buttonRanges[static_cast<size_t> (i)] = { m - bw, m };
        e = m - bw;
    }

    e -= groupGap;
    l.separators.push_back (e);
    l.rightClusterLeft = e;

    float x = leftMargin() + logoWidth();
    const auto title = headerTitle (config.mode);

    if (title.isNotEmpty())
        x += titleGap + textWidth (headerTitleFont(), title);

    l.titleRight = x;

    if (config.isBus)
    {
        l.presetsLeft = l.titleRight + presetsGap;
        l.presetsWidth = presetsBoxWidth;
        x = l.titleRight + presetsGap + presetArrows + presetsBoxWidth;
        l.presetsRight = x;
        bool first = true;

        for (size_t i = 0; i < config.buttons.size(); ++i)
        {
            const auto& b = config.buttons[i];

            if (! b.leftSide)
                continue;

            if (first)
            {
                l.separators.push_back (x + groupGap);
                x += 2.0f * groupGap;
                first = false;
            }
            else
                x += buttonGap;

            const float bw = textWidth (font, b.label);
            l.buttonRanges[i] = { x, x + bw };
            x += bw;
        }

        e -= busTail;
    }
    else
        e -= channelTail;

    l.slack = e - x;
    l.fits = l.slack >= 0.0f;
    return l;
}

void DeskHeader::relayout()
{
    auto l = computeLayout (0, defaultPresetsWidth);
    const bool shortDiffers = chipShown && chipText (1).toUpperCase() != chipText (0).toUpperCase();

    if (! l.fits && shortDiffers)
        l = computeLayout (1, defaultPresetsWidth);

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
        previous->setBounds (designToPixels (l.presetsLeft - 9.0f, 10.0f, 17.0f, 28.0f));
        next->setBounds (designToPixels (l.presetsLeft + 8.0f, 10.0f, 17.0f, 28.0f));
        presets->setBounds (designToPixels (l.presetsLeft + 25.0f, 8.0f, l.presetsRight - l.presetsLeft - 23.0f, 32.0f));
    }

    for (size_t i = 0; i < buttonCaps.size(); ++i)
    {
        const auto [left, right] = l.buttonRanges[i];
        buttonCaps[i]->setBounds (designToPixels (left - 7.0f, 10.0f, right - left + 14.0f, 28.0f));
    }

    if (chipShown)
        chip->setBounds (designToPixels (l.chipLeft - 4.0f, 10.0f, l.chipRight - l.chipLeft + 8.0f, 28.0f));

    options->setBounds (designToPixels (designWidth() - 44.0f, 8.0f, 40.0f, 32.0f));
}

void DeskHeader::layout (int x, int y, int width, float newScale)
{
    scale = std::max (newScale, 0.1f);
    const juce::Rectangle<int> bounds (x, y, width, std::max (0, roundHalfEven (designHeight * scale)));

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

    relayout();
    repaint();
}

//==============================================================================
void DeskHeader::paint (juce::Graphics& g)
{
    const float d = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const float s = scale;
    const auto& l = currentLayout;

    paintLogo (g);

    const auto title = headerTitle (config.mode);

    if (title.isNotEmpty())
    {
        g.setFont (headerTitleFont (s));
        g.setColour (face.lightGrey);
        g.drawText (title, designToPixels (leftMargin() + logoWidth() + titleGap, 14.0f, 200.0f, 20.0f),
                    juce::Justification::centredLeft, false);
    }

    if (config.isBus)
        paintPresetBrowser (g, d);

    const float hairline = std::max (1.0f, std::floor (s * d)) / d;
    g.setColour (juce::Colours::white.withAlpha (0.16f));

    for (auto x : l.separators)
        g.fillRect (static_cast<float> (roundHalfEven (x * s)), 15.0f * s, hairline, 18.0f * s);

    paintButtons (g);

    if (chipShown)
        paintUpdateChip (g);

    paintOptionsLights (g, d);
}

void DeskHeader::paintLogo (juce::Graphics& g) const
{
    const auto& chain = logoMipChain();

    if (chain.empty())
        return;

    const float s = scale;
    const juce::Rectangle<float> target (static_cast<float> (roundHalfEven (leftMargin() * s)),
                                         static_cast<float> (roundHalfEven (24.0f * s - 8.0f * s)), logoWidth() * s, logoHeight * s);
    const float d = g.getInternalContext().getPhysicalPixelScaleFactor();
    const bool software = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext()) != nullptr;
    const float deviceHeight = target.getHeight() * d - 0.001f;
    size_t level = 0;

    if (software)
        while (level + 1 < chain.size() && static_cast<float> (chain[level + 1].getHeight()) >= deviceHeight)
            ++level;

    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (chain[level], target, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid);
}

void DeskHeader::paintPresetBrowser (juce::Graphics& g, float d) const
{
    const float s = scale;
    const auto& l = currentLayout;
    const bool hovered = capHovered (presets.get());
    const bool pressed = capPressed (presets.get());
    const float stroke = 1.2f * s;

    for (int side = 0; side < 2; ++side)
    {
        const auto* cap = side == 0 ? previous.get() : next.get();
        const float c = static_cast<float> (roundHalfEven ((l.presetsLeft + (side == 0 ? 0.0f : 16.0f)) * s));
        const float dir = side == 0 ? 1.0f : -1.0f;
        g.setColour (face.toneForState (1, 4, capHovered (cap), capPressed (cap)));
        g.strokePath (chevron ({ c + dir * 1.75f * s, 20.5f * s }, { c - dir * 1.75f * s, 24.0f * s }, { c + dir * 1.75f * s, 27.5f * s }),
                      juce::PathStrokeType (stroke));
    }

    if (hovered && ! pressed)
    {
        const auto* set = ostrel::family::art::Store::get().findContract (deskArtSet (true));

        if (set != nullptr && set->contract.frame[0] >= 1 && set->contract.frame[1] >= 1)
        {
            const float k = designWidth() / static_cast<float> (set->contract.frame[0]);
            const float x = l.presetsLeft + 24.0f, y = 12.0f, w = l.presetsRight - l.presetsLeft - 20.0f, h = 24.0f;
            paintDeckLifts (g, d, { { x / k, y / k, w / k, h / k, 5.0f / k, face.tuning[tuningPit], 3.0f / k } });
        }
    }

    g.setFont (headerPresetFont (s));
    g.setColour (face.toneForState (4, 5, hovered, pressed));
    g.drawText (presetText,
                juce::Rectangle<int> (roundHalfEven ((l.presetsLeft + 32.0f) * s), roundHalfEven (12.0f * s),
                                      roundHalfEven ((l.presetsWidth - 16.5f) * s), roundHalfEven (24.0f * s)),
                juce::Justification::centredLeft, true);

    const float hairline = std::max (1.0f, std::floor (s * d)) / d;
    const float x0 = static_cast<float> (roundHalfEven ((l.presetsLeft - 6.0f) * s));
    const float x1 = static_cast<float> (roundHalfEven (l.presetsRight * s));
    g.setColour (juce::Colours::white.withAlpha (hovered ? 0.34f : 0.22f));
    g.fillRect (x0, static_cast<float> (roundHalfEven (35.0f * s)), x1 - x0, hairline);

    const float x = static_cast<float> (roundHalfEven ((l.presetsRight - 7.0f) * s));
    g.setColour (face.toneForState (1, 4, hovered, pressed));
    g.strokePath (chevron ({ x - 3.5f * s, 24.0f * s - 1.75f * s }, { x, 24.0f * s + 1.75f * s }, { x + 3.5f * s, 24.0f * s - 1.75f * s }),
                  juce::PathStrokeType (stroke));
}

void DeskHeader::paintButtons (juce::Graphics& g) const
{
    const float s = scale;
    g.setFont (headerFont (s));

    for (size_t i = 0; i < buttonCaps.size(); ++i)
    {
        const auto [left, right] = currentLayout.buttonRanges[i];
        const auto* cap = buttonCaps[i].get();
        const bool hovered = capHovered (cap), pressed = capPressed (cap);
        const bool lit = litButtons[i];

        g.setColour (lit ? face.toneForState (4, 5, hovered, pressed) : face.toneForState (1, 3, hovered, pressed));
        g.drawText (config.buttons[i].label, juce::Rectangle<float> ((left - 4.0f) * s, 14.0f * s, (right - left + 8.0f) * s, 20.0f * s),
                    juce::Justification::centred, false);

        if (lit)
        {
            const float mid = (left + right) / 2.0f;
            g.setColour (face.accent);
            g.fillRect (designToPixels (mid - 9.0f, 34.0f, 18.0f, 2.0f));
        }
    }
}

void DeskHeader::paintUpdateChip (juce::Graphics& g) const
{
    const float s = scale;
    const bool active = capHovered (chip.get()) || ostrel::family::detail::showsFocus (*chip);
    const bool pressed = capPressed (chip.get());
    const auto colour = face.lightColour (active, pressed);
    const auto font = headerFont (s);
    const int y0 = roundHalfEven (12.0f * s), h = roundHalfEven (24.0f * s);
    const float baseline = static_cast<float> (y0) + (static_cast<float> (h) - font.getHeight()) / 2.0f + font.getAscent();
    const float ch = capHeight (font);
    const float cy = baseline - ch / 2.0f;
    float x = static_cast<float> (roundHalfEven (currentLayout.chipLeft * s));

    const float b = static_cast<float> (roundHalfEven (cy + 2.5f * s));
    juce::Path mark;
    mark.addTriangle (x, b, x + 6.0f * s, b, x + 3.0f * s, b - 5.0f * s);
    g.setColour (colour);
    g.fillPath (mark);
    x = static_cast<float> (roundHalfEven (x + chipMarkWidth * s));

    const auto text = chipLabel.toUpperCase();
    const float w = ostrel::family::textWidth (font, text);
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (x, static_cast<float> (y0), std::ceil (4.0f * s + w), static_cast<float> (h)),
                juce::Justification::centredLeft, false);
    x += w;

    const float v = ch * 0.8f * 0.5f;
    const float xc = static_cast<float> (roundHalfEven (x + 6.0f * s));
    g.strokePath (chevron ({ xc, cy - v }, { xc + v, cy }, { xc, cy + v }),
                  juce::PathStrokeType (1.2f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void DeskHeader::paintOptionsLights (juce::Graphics& g, float d) const
{
    const bool hovered = capHovered (options.get());

    if (! hovered)
        return;

    const auto* set = ostrel::family::art::Store::get().findContract (deskArtSet (config.isBus));

    if (set == nullptr || set->contract.frame[0] < 1 || set->contract.frame[1] < 1 || ! set->contract.hasHeader)
        return;

    const float k = designWidth() / static_cast<float> (set->contract.frame[0]);
    const float r = optionsLightRadius / k;
    const float amount = face.tuning[capPressed (options.get()) ? tuningLightPressed : tuningLightHovered];
    std::vector<std::array<float, 7>> shapes;

    for (const auto& p : set->contract.headerPits)
        shapes.push_back ({ p.x - r, p.y - r, 2.0f * r, 2.0f * r, r, amount, 0.0f });

    if (! shapes.empty())
        paintDeckLifts (g, d, shapes);
}

void DeskHeader::paintDeckLifts (juce::Graphics& g, float d, const std::vector<std::array<float, 7>>& shapes) const
{
    namespace art = ostrel::family::art;
    auto& store = art::Store::get();
    const auto setName = deskArtSet (config.isBus);
    const auto* set = store.findContract (setName);

    if (set == nullptr || set->contract.frame[0] < 1)
        return;

    const float frameW = static_cast<float> (set->contract.frame[0]), frameH = static_cast<float> (set->contract.frame[1]);
    art::PatchRequest request;
    request.set = setName;
    request.deckWidth = roundHalfEven (static_cast<float> (getWidth()) * d);
    request.deckHeight = roundHalfEven (frameH * static_cast<float> (getWidth()) / frameW * d);

    for (const auto& v : shapes)
        request.lifts.push_back ({ v[0], v[1], v[2], v[3], v[4], v[5], v[6] });

    if (request.deckWidth < 1 || request.deckHeight < 1)
        return;

    art::Patch patch;

    if (getPeer() != nullptr)
    {
        juce::String missing;
        {
            art::RequestScope scope;
            patch = store.renderPatch (request.set, {}, {}, request.deckWidth, request.deckHeight, request.lifts);
            missing = scope.missingKey;
        }

        if (missing.isNotEmpty())
        {
            store.addPendingRepaint (const_cast<DeskHeader*> (this), {});
            store.bake (missing, art::patchJob (request), false);
            return;
        }
    }
    else
        patch = store.renderPatch (request.set, {}, {}, request.deckWidth, request.deckHeight, request.lifts);

    if (patch.image.isValid())
        ostrel::family::drawImageCrisp (g, patch.image, d, static_cast<float> (patch.x), static_cast<float> (patch.y));
}
} // namespace corvane::desk
