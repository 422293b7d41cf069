#pragma once

#include "editor/desk/UpdateState.h"
#include "family/Face.h"
#include "family/KeyCap.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace corvane::desk
{
// One button of the header: its drawn label (also the cap's name), its tooltip (title
// line, newline, body), its lighting group and whether it sits left, after the presets.
struct HeaderButtonSpec
{
    juce::String label;
    juce::String tooltip;
    int group = 0;
    bool leftSide = false;
};

// A, B and COPY (Bus only), then CHANNEL and BUS.
std::vector<HeaderButtonSpec> headerButtonSpecs (bool isBus);

// The title for a header mode: 0 "CORVANE SUMMING", 2 "CORVANE", any other none.
juce::String headerTitle (int mode);

// Where the header's parts go, in design pixels from its left edge.
struct HeaderLayout
{
    std::vector<std::pair<float, float>> buttonRanges;
    std::vector<float> separators;
    float chipLeft = 0.0f, chipRight = 0.0f;
    float presetsLeft = 0.0f, presetsWidth = 0.0f, presetsRight = 0.0f;
    float titleRight = 0.0f;
    float rightClusterLeft = 0.0f;
    int chipTextForm = 0;
    bool fits = true;
    float slack = 0.0f;
};

// The top bar of both desks, 48 design pixels tall: logo and title, the preset browser and
// A / B / COPY (Bus), the CHANNEL / BUS switch, the update chip and the Options key. It
// paints everything; transparent caps over the painted parts take clicks, hover, focus
// and accessibility, and report clicks through the callbacks. It is rebuilt, never
// reconfigured, when its mode changes. Message thread only.
class DeskHeader : public juce::Component
{
public:
    struct Config
    {
        bool isBus = false;
        // 0 full title, 2 short title, any other no title.
        int mode = 0;
        std::vector<HeaderButtonSpec> buttons;
    };

    static constexpr float designHeight = 48.0f;

    DeskHeader (ostrel::family::Face face, Config config);
    ~DeskHeader() override;

    // Sets the bounds for a view width at a scale (at least 0.1); with unchanged bounds the
    // layout is still computed again and the header repainted.
    void layout (int x, int y, int width, float scale);
    void relayout();
    void setLitButton (int index);
    void setUpdateState (const UpdateState& state);

    float designWidth() const noexcept;
    // One layout pass for a chip text form (0 long, 1 short) and a Presets box width.
    HeaderLayout computeLayout (int form, float presetsBoxWidth) const;
    // The chip's text in its long (0) or short (1) form, before the upper-casing.
    juce::String chipText (int form) const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void (int)> onPresetStep;
    std::function<void()> onPresetMenu;
    std::function<void()> onUpdateChip;
    std::function<void()> onOptions;
    std::function<void (int)> onButton;

    // The layout the header placed its caps by.
    const HeaderLayout& headerLayout() const noexcept { return currentLayout; }
    // A design width in place of the role's (0 the role's), for a fit probe; takes effect
    // at the next relayout.
    void setDesignWidthOverride (float width) noexcept { designWidthOverride = width; }
    // The lit state of each button, in the order of Config::buttons.
    const std::vector<bool>& litButtonStates() const noexcept { return litButtons; }
    // The preset name the browser draws; the caller repaints.
    const juce::String& shownPresetText() const noexcept { return presetText; }
    void setPresetText (const juce::String& text) { presetText = text; }

    using Cap = ostrel::family::detail::Cap;
    Cap* previousCap() const noexcept { return previous.get(); }
    Cap* nextCap() const noexcept { return next.get(); }
    Cap* presetsCap() const noexcept { return presets.get(); }
    Cap* chipCap() const noexcept { return chip.get(); }
    Cap* optionsCap() const noexcept { return options.get(); }
    Cap* buttonCap (int index) const;

    // Reaches the header's state for tests; the program never uses it.
    struct TestAccess
    {
        DeskHeader& header;

        const Config& config() const noexcept { return header.config; }
        const HeaderLayout& currentLayout() const noexcept { return header.currentLayout; }
        float scale() const noexcept { return header.scale; }
        float& designWidthOverride() const noexcept { return header.designWidthOverride; }
        juce::String& presetText() const noexcept { return header.presetText; }
        const std::vector<bool>& litButtons() const noexcept { return header.litButtons; }
        bool chipShown() const noexcept { return header.chipShown; }
        const UpdateState& appliedState() const noexcept { return header.appliedState; }
        bool stateApplied() const noexcept { return header.stateApplied; }
        const juce::String& chipLabel() const noexcept { return header.chipLabel; }
    };

private:
    const ostrel::family::Face face;
    const Config config;
    HeaderLayout currentLayout;
    float scale = 1.0f;
    float designWidthOverride = 0.0f;
    juce::String presetText;
    std::vector<bool> litButtons;
    bool chipShown = false;
    UpdateState appliedState;
    bool stateApplied = false;
    juce::String chipLabel;

    std::unique_ptr<Cap> makeCap (const juce::String& name, const juce::String& tooltip, std::function<void()> click);
    void placeCaps();
    juce::Rectangle<int> designToPixels (float x, float y, float w, float h) const;
    float logoWidth() const;
    float leftMargin() const noexcept { return config.isBus ? 16.0f : 14.0f; }

    void paintLogo (juce::Graphics& g) const;
    void paintPresetBrowser (juce::Graphics& g, float d) const;
    void paintButtons (juce::Graphics& g) const;
    void paintUpdateChip (juce::Graphics& g) const;
    void paintOptionsLights (juce::Graphics& g, float d) const;
    // The deck patch of the role's art with the given lifts, drawn at the header's origin;
    // baked and repainted later when its masters are not decoded yet.
    void paintDeckLifts (juce::Graphics& g, float d, const std::vector<std::array<float, 7>>& shapes) const;

    std::unique_ptr<Cap> previous, next, presets;
    std::vector<std::unique_ptr<Cap>> buttonCaps;
    std::unique_ptr<Cap> chip, options;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeskHeader)
};

// The ink height of a capital "H" in the font.
float capHeight (const juce::Font& font);

// The header's fonts at design size: labels, title and preset name.
juce::Font headerFont (float scale = 1.0f);
juce::Font headerTitleFont (float scale = 1.0f);
juce::Font headerPresetFont (float scale = 1.0f);

// The logo's mip chain, built once per process from the maker's logo: level 0 the image,
// each next level a 2 x 2 box-filtered half, while the previous level is at least 4 high,
// at most 8 levels. Empty when there is no logo.
const std::vector<juce::Image>& logoMipChain();
// Halves an image with a 2 x 2 box filter; pixels beyond an odd edge count as transparent.
juce::Image halveImage (const juce::Image& image);
} // namespace corvane::desk
