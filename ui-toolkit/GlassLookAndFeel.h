#pragma once

#include "ui-toolkit/GlassFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

namespace moskin7::glass
{
namespace palette
{
const juce::Colour windowBackground { 0xff050608 };
const juce::Colour text { 0xffc4cad3 };
const juce::Colour brightText { 0xfff2f5f8 };
const juce::Colour surface { 0xff1b1f26 };
const juce::Colour raisedSurface { 0xff242933 };
const juce::Colour edge { 0xff272c35 };
const juce::Colour arrow { 0xff79818c };
const juce::Colour tick { 0xff4e555f };
const juce::Colour track { 0xff10141a };
const juce::Colour ink { 0xff0b0d11 };
const juce::Colour defaultAccent { 0xffff4a2b };
const juce::Colour defaultAccentLight { 0xffff7861 };
} // namespace palette

struct ThumbCacheEntry
{
    int diameter = 0;
    juce::Colour colourKey { 0x00000000 };
    juce::Image image;
    float scale = 0.0f;
    uint64_t stamp = 0;
};

// The dark glass plate of buttons and combo boxes.
void paintGlassPlate (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, bool highlighted, bool down);
// The lit accent glass of a button that is switched on.
void paintRaisedGlass (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour accent, juce::Colour accentLight,
                       float cornerSize, bool down);

class GlassLookAndFeel : public juce::LookAndFeel_V4
{
public:
    GlassLookAndFeel();
    ~GlassLookAndFeel() override;

    void setAccentColour (juce::Colour newAccent, juce::Colour newAccentLight);
    juce::Colour getAccentColour() const noexcept { return accent; }
    juce::Colour getAccentLightColour() const noexcept { return accentLight; }

    // A glass bead of the given logical diameter drawn at the pixel scale, from a 24-entry
    // cache; valid until the next request for another bead.
    const juce::Image& getThumbImage (int diameter, float pixelScale);
    // How many beads have been drawn so far (each cache miss draws one).
    uint64_t getThumbDrawCount() const noexcept { return thumbDraws; }
    // The quantised accent that beads are cached under.
    static juce::Colour thumbColourKey (juce::Colour accent);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

protected:
    uint64_t cacheStamp = 0;
    std::array<ThumbCacheEntry, 24> thumbCache;
    juce::Colour accent;
    juce::Colour accentLight;

private:
    void drawThumb (ThumbCacheEntry& entry) const;
    uint64_t thumbDraws = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassLookAndFeel)
};
} // namespace moskin7::glass
