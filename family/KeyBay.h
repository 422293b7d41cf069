#pragma once

#include "family/DeckPart.h"
#include "family/KeyCap.h"

#include <functional>
#include <optional>

namespace ostrel::family
{
// A group of keys over one "bay" region of the deck: one cap per key takes the clicks, the
// bay paints every key and keeps which keys are lit as a bit mask (at most 31 keys).
class KeyBay : public juce::Component, public detail::DeckPart
{
public:
    enum Mode
    {
        alwaysOne = 0,  // radio keys; key 0 lit after construction
        atMostOne = 1,  // clicking the lit key turns it off
        independent = 2 // each key toggles on its own
    };

    KeyBay (const Face& face, const juce::String& deckSet, const juce::String& region,
            const juce::StringArray& keyNames, Mode mode);
    ~KeyBay() override;

    void enablementChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    // The cap of a key, or null outside the caps; the owner gives caps their tooltips,
    // attachments and controller-learning tags through it.
    detail::Cap* cap (int index) const;

    int litMask() const noexcept { return static_cast<int> (lit); }
    void setLitMask (int mask);
    void selectKey (int index);
    // A key's own light colour; none gives the face's accent. Indices outside the caps are ignored.
    void setKeyColour (int index, std::optional<juce::Colour> colour);
    void placeOnDeck (juce::Rectangle<int> deck);

    // Where the seam between key i and key i + 1 falls, in bay pixels along the keys.
    int seamPosition (int i) const;
    void syncCapsToMask();

    std::function<void (int)> onSelect;       // alwaysOne, atMostOne: the lit key, or -1
    std::function<void (int, bool)> onToggle; // independent: key i turned on or off by the user
    std::function<void (juce::Component&, const juce::MouseEvent&)> onKeyPopupClick;

    const Mode mode;

private:
    void capClicked (int index);
    void placeCaps();
    void paintCapFocus (juce::Graphics& g, int index) const;
    juce::uint32 allKeys() const noexcept;
    juce::uint32 activeMask() const;
    bool isHorizontal (const art::Region& r) const;

    juce::OwnedArray<detail::Cap> caps;
    juce::uint32 lit = 0;
    std::vector<std::optional<juce::Colour>> keyColours;

    JUCE_DECLARE_NON_COPYABLE (KeyBay)
};
} // namespace ostrel::family
