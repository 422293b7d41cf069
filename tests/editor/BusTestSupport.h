#pragma once

#include "EditorTestSupport.h"

#include "editor/desk/BusBridge.h"
#include "editor/desk/DeskView.h"
#include "family/art/Store.h"
#include "support/ProcessorFactory.h"

#include <memory>
#include <vector>

namespace editor_test
{
// The art sets the editor registers when it opens.
inline void registerDeskArt()
{
    namespace art = ostrel::family::art;
    auto& store = art::Store::get();
    store.registerBundle ("family", art::familyArtBundle::bundle());
    store.registerBundle ("corvanebus", art::busArtBundle::bundle());
    store.registerBundle ("corvanechannel", art::channelArtBundle::bundle());
    store.registerBundle ("corvaneknobs", art::knobArtBundle::bundle());
}

// One Bus and `n` Channels in one group of a private registry, each Channel's host
// gestures counted by a listener.
struct BusGroup
{
    explicit BusGroup (int channelCount)
    {
        registerDeskArt();
        bus.setMode (CorvaneSummingAudioProcessor::busRole);

        for (int i = 0; i < channelCount; ++i)
            addChannel();
    }

    ~BusGroup()
    {
        logs.clear();
        channels.clear();
        group.processors.clear();
    }

    CorvaneSummingAudioProcessor& addChannel()
    {
        auto& c = group.add();
        // As after its first audio block.
        c.ownSlot().active.store (1);
        channels.push_back (&c);
        logs.push_back (std::make_unique<ParameterLog> (c));
        return c;
    }

    // Deletes Channel i as a host would: its listener first, then the instance.
    void removeChannel (size_t i)
    {
        auto* c = channels[i];
        logs.erase (logs.begin() + static_cast<long> (i));
        channels.erase (channels.begin() + static_cast<long> (i));

        for (auto it = group.processors.begin(); it != group.processors.end(); ++it)
            if (it->get() == c)
            {
                group.processors.erase (it);
                break;
            }
    }

    corvane::group::GroupRegistry& registry() { return *group.registry; }
    corvane::group::SlotHandle handle (size_t i) { return registry().getHandle (channels[i]->getSlotIndex()); }

    int begins (size_t i) const { return logs[i]->count (ParameterLog::Event::begin, "trim"); }
    int ends (size_t i) const { return logs[i]->count (ParameterLog::Event::end, "trim"); }
    int values (size_t i) const { return logs[i]->count (ParameterLog::Event::value, "trim"); }
    bool isOpen (size_t i) const { return logs[i]->isOpen ("trim"); }
    float trim (size_t i) const { return channels[i]->getTrimDb(); }

    corvane::test::ProcessorGroup group;
    CorvaneSummingAudioProcessor& bus = group.add();
    std::vector<CorvaneSummingAudioProcessor*> channels;
    std::vector<std::unique_ptr<ParameterLog>> logs;
};

// A bridge on a Bus desk of 940 x 700 design pixels at `scale`.
struct BridgeFixture
{
    explicit BridgeFixture (BusGroup& g, float s = 1.0f) : group (g), scale (s)
    {
        bridge->placeOnDesk (scale, { 0, 0, juce::roundToInt (940.0f * s), juce::roundToInt (700.0f * s) });
        bridge->refreshRoster();
    }

    // A design point of the desk in the bridge's own coordinates.
    juce::Point<float> at (float x, float y) const
    {
        return { x * scale - static_cast<float> (bridge->getX()), y * scale - static_cast<float> (bridge->getY()) };
    }

    static float columnCentre (int column) { return 70.0f + 56.0f * static_cast<float> (column); }

    juce::MouseEvent event (float x, float y, juce::ModifierKeys mods = leftButton, int clicks = 1) const
    {
        return mouseEvent (*bridge, at (x, y), mods, juce::Time::getCurrentTime(), clicks);
    }

    // Presses the fader of a column at its cap, moves it by `dy` design pixels and lets go.
    void drag (int column, float trimDb, float dy, juce::ModifierKeys mods = leftButton)
    {
        const float y = 386.0f - trimDb * 45.0f / 12.0f;
        bridge->mouseDown (event (columnCentre (column), y));
        bridge->mouseDrag (event (columnCentre (column), y + dy, mods));
        bridge->mouseUp (event (columnCentre (column), y + dy));
    }

    bool press (int keyCode, juce::ModifierKeys mods = {}) { return bridge->keyPressed (juce::KeyPress (keyCode, mods, 0)); }
    corvane::desk::BusBridge::TestAccess state() const { return { *bridge }; }

    BusGroup& group;
    const float scale;
    std::unique_ptr<corvane::desk::BusBridge> bridge =
        std::make_unique<corvane::desk::BusBridge> (group.bus, corvane::desk::makeDeskFace (true));
};
} // namespace editor_test
