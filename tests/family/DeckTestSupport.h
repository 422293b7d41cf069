#pragma once

#include "art/TestBundles.h"
#include "support/FakePeer.h"
#include "ui-toolkit/ParameterProbe.h"

#include "family/art/DrawBakedArt.h"
#include "family/art/Store.h"
#include "processor/BoolParam.h"

#include <gtest/gtest.h>

namespace deck_test
{
using toolkit_test::leftButton;
using toolkit_test::mouseEvent;
using toolkit_test::rightButton;

// A processor with the kinds of parameters desk keys switch: two on/off parameters and a
// three-way choice, every gesture and value recorded as a host would see them.
class SwitchProcessor : public toolkit_test::ParameterOnlyProcessor, private juce::AudioProcessorParameter::Listener
{
public:
    SwitchProcessor()
    {
        addParameter (eqOn = new ostrel::BoolParam (juce::ParameterID { "eqOn", 1 }, "EQ", false));
        addParameter (flood = new ostrel::BoolParam (juce::ParameterID { "flood", 1 }, "Flood", false));
        addParameter (section = new juce::AudioParameterChoice (juce::ParameterID { "section", 1 }, "Section",
                                                                juce::StringArray { "A", "B", "C" }, 0));
        for (auto* p : getParameters())
            p->addListener (this);
    }

    ~SwitchProcessor() override
    {
        for (auto* p : getParameters())
            p->removeListener (this);
    }

    ostrel::BoolParam* eqOn = nullptr;
    ostrel::BoolParam* flood = nullptr;
    juce::AudioParameterChoice* section = nullptr;

    int gestures = 0;
    int changes = 0;

private:
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { gestures += starting ? 1 : 0; }
};

// The product's desk art, registered as the console editor does.
class DeckFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ostrel::family::art::Store::TestAccess::destroy();
        auto& s = ostrel::family::art::Store::get();
        s.registerBundle ("corvanebus", ostrel::family::art::busArtBundle::bundle());
        s.registerBundle ("corvanechannel", ostrel::family::art::channelArtBundle::bundle());
    }

    void TearDown() override { ostrel::family::art::Store::TestAccess::destroy(); }
};

// The desk behind keys: draws the deck at the device size of the context.
class DeckPanel : public juce::Component
{
public:
    explicit DeckPanel (const juce::String& setName) : set (setName)
    {
        const auto* entry = ostrel::family::art::Store::get().findContract (set);
        setSize (entry->contract.frame[0], entry->contract.frame[1]);
    }

    void paint (juce::Graphics& g) override
    {
        const float a = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
        const auto deck = ostrel::family::art::Store::get().renderDeck (set, juce::roundToInt (getWidth() * a),
                                                                        juce::roundToInt (getHeight() * a));
        ostrel::family::drawImageCrisp (g, deck, a, 0.0f, 0.0f);
    }

    const juce::String set;
};

using corvane::test::FakePeer;

// A deck panel in a window of its own (see FakePeer).
class OnScreenDeckPanel : public DeckPanel
{
public:
    explicit OnScreenDeckPanel (const juce::String& setName) : DeckPanel (setName) {}

    juce::ComponentPeer* createNewPeer (int flags, void*) override { return new FakePeer (*this, flags); }
};

// A user click as the framework sees it: the button is down under the mouse, then released.
inline void userClick (juce::Button& b)
{
    b.setState (juce::Button::buttonDown);
    static_cast<juce::Component&> (b).mouseUp (mouseEvent (b, b.getLocalBounds().getCentre().toFloat(), leftButton));
}

inline juce::MouseEvent rightPress (juce::Component& c)
{
    return mouseEvent (c, c.getLocalBounds().getCentre().toFloat(), rightButton);
}

// Paints a component with its children into an image at a display scale.
inline juce::Image snapshot (juce::Component& c, float scale = 1.0f)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
}

// Pixels that differ between two images, inside and outside an area.
struct Differences
{
    int inside = 0, outside = 0;
};

inline Differences differencesAround (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> searched,
                                      juce::Rectangle<int> inner)
{
    Differences d;
    for (int y = searched.getY(); y < searched.getBottom(); ++y)
        for (int x = searched.getX(); x < searched.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++(inner.contains (x, y) ? d.inside : d.outside);
    return d;
}

inline int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

inline double meanBrightness (const juce::Image& image, juce::Rectangle<int> area)
{
    double sum = 0.0;
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x, ++n)
        {
            const auto c = image.getPixelAt (x, y);
            sum += c.getRed() + c.getGreen() + c.getBlue();
        }
    return n > 0 ? sum / (3.0 * n) : 0.0;
}
} // namespace deck_test
