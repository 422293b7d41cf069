#pragma once

#include "midi-learn/sheet/ControllerSheet.h"
#include "midi-learn/MidiLearnFixture.h"
#include "ui-toolkit/SizedEditor.h"

#include <gtest/gtest.h>

#include <memory>

namespace corvane::test
{
inline constexpr int busWidth = 940, busHeight = 700;
inline constexpr int channelWidth = 540, channelHeight = 430;

// What the console editor does at every opening of its controller sheet, in its order:
// restyle, attach, list the controls, read the default flag, rescan, then bring the
// sheet up to date and show it.
inline void openSheet (ostrel::midi::ControllerSheet& sheet, juce::Component& host, juce::AudioProcessor& processor,
                       ostrel::midi::MidiLearn& engine, juce::Colour accent = juce::Colour (0xffffa033))
{
    ostrel::midi::ControllerSheetStyle style;
    style.accentColour = accent;
    style.signalColour = accent;
    style.underlineThickness = 2.0f;
    sheet.setStyle (std::move (style));

    if (sheet.getParentComponent() == nullptr)
        host.addChildComponent (sheet);

    sheet.setBounds (host.getLocalBounds());

    sheet.controls.clear();

    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->isAutomatable())
            sheet.controls.emplace_back (ranged->getParameterID(), ranged->getName (128));

    sheet.hasDefault = engine.hasDefaultMappings();
    engine.rescanDevices();

    const juce::Component::SafePointer<ostrel::midi::ControllerSheet> self (&sheet);
    sheet.rebuildDeviceButtons();

    if (self == nullptr)
        return;

    sheet.message.clear();
    sheet.searchField.setText ({}, false);
    sheet.viewport.setViewPosition (0, 0);
    sheet.refresh (true);

    if (self == nullptr)
        return;

    if (sheet.shownLearnTarget.isNotEmpty())
        sheet.selectControl (sheet.shownLearnTarget);

    sheet.rebuildWindowSizeButtons();
    sheet.updateWindowSizeButtons();
    sheet.setVisible (true);
    sheet.toFront (false);
    sheet.grabKeyboardFocus();
    sheet.startTimer (ostrel::midi::ControllerSheet::refreshIntervalMs);
}

// Counts the list's row updates and the row components it had to make.
struct CountingSheet : ostrel::midi::ControllerSheet
{
    using ostrel::midi::ControllerSheet::ControllerSheet;

    juce::Component* refreshComponentForRow (int row, bool isSelected, juce::Component* existing) override
    {
        auto* result = ostrel::midi::ControllerSheet::refreshComponentForRow (row, isSelected, existing);
        ++rowUpdates;

        if (result != nullptr && result != existing)
            ++rowsMade;

        return result;
    }

    int rowUpdates = 0, rowsMade = 0;
};

// A sheet over a plain host component, or over a plug-in editor with the console's
// resize limits; the engine reads the fake MIDI inputs of the learn fixture.
class ControllerSheetTest : public MidiLearnTest
{
protected:
    std::unique_ptr<juce::Component> plainHost;
    std::unique_ptr<SizedEditor> pluginEditor;
    std::unique_ptr<moskin7::ui::EditorSize> keeper;
    std::unique_ptr<CountingSheet> sheet;

    void TearDown() override
    {
        closeAll();
        MidiLearnTest::TearDown();
    }

    // The sheet first, then the size keeper, then the host both refer to.
    void closeAll()
    {
        sheet.reset();
        keeper.reset();
        pluginEditor.reset();
        plainHost.reset();
    }

    juce::Component& host() { return pluginEditor != nullptr ? (juce::Component&) *pluginEditor : *plainHost; }

    // A plain component of the given size whose size keeper has the given base.
    CountingSheet& openOnPlainHost (int width, int height, int baseWidth = busWidth,
                                    int baseHeight = busHeight)
    {
        closeAll();
        plainHost = std::make_unique<juce::Component>();
        plainHost->setSize (width, height);
        keeper = std::make_unique<moskin7::ui::EditorSize> (*plainHost, "CorvaneSumming.bus", baseWidth, baseHeight);
        return makeAndOpen();
    }

    // A plug-in editor of one desk's design size, limited to 0.9 to 1.75 times it.
    CountingSheet& openOnEditor (int baseWidth, int baseHeight)
    {
        closeAll();
        pluginEditor = std::make_unique<SizedEditor> (*processor, baseWidth, baseHeight);
        keeper = std::make_unique<moskin7::ui::EditorSize> (
            *pluginEditor, baseWidth == busWidth ? "CorvaneSumming.bus" : "CorvaneSumming.channel", baseWidth, baseHeight);
        keeper->mouseButtonDown = [] { return false; };
        keeper->restore();
        return makeAndOpen();
    }

    CountingSheet& makeAndOpen()
    {
        sheet = std::make_unique<CountingSheet> (engine, host(), *keeper, ostrel::midi::ControllerSheetStyle());
        reopen();
        return *sheet;
    }

    void reopen() { openSheet (*sheet, host(), *processor, engine); }

    // Delivers posted messages (the refresh after a device choice, field key actions).
    static void pump (int ms = 20) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    ostrel::midi::ControllerSheet::Row* rowFor (const juce::String& id)
    {
        for (int i = 0; i < (int) sheet->rows.size(); ++i)
            if (sheet->rows[(size_t) i].id == id)
                return dynamic_cast<ostrel::midi::ControllerSheet::Row*> (sheet->list.getComponentForRowNumber (i));

        return nullptr;
    }

    juce::StringArray rowIds() const
    {
        juce::StringArray ids;

        for (const auto& r : sheet->rows)
            ids.add (r.id);

        return ids;
    }

    // Back to no mappings, no device and nothing learned, for the next case of a table.
    void resetController()
    {
        closeAll();

        {
            const juce::ScopedLock lock (processor->stateLock);
            engine.installTree (ostrel::midi::writeControllerTree ({}), false);
            engine.syncFromState();
        }

        engine.cancelLearn();
        devices->unplug ("d1");
        engine.rescanDevices();
        tick();
    }

    void store (const ostrel::midi::Mapping& m) { ASSERT_TRUE (engine.setMapping (m)); }

    static juce::MouseEvent clickAt (juce::Component& target, juce::Point<int> position)
    {
        const auto p = position.toFloat();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p,
                                 juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target,
                                 juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false);
    }
};
} // namespace corvane::test
