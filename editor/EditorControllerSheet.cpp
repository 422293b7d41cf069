/*
 * Opens the MIDI controller sheet over the editor and starts learning for a parameter. The sheet
 * is created on the first opening and reused while it exists, so each opening refreshes its style,
 * control list and devices before showing it. Gestures in flight and the shortcut sheet are ended
 * first. Those steps can delete the view, the editor or the sheet, which is why SafePointers are
 * tested between them.
 */
#include "editor/PluginEditor.h"

#include "ui-toolkit/FeelSlider.h"

using SafeEditor = juce::Component::SafePointer<CorvaneSummingAudioProcessorEditor>;

namespace
{
constexpr int maxControlNameLength = 128;
constexpr float sheetUnderlineThickness = 2.0f;

// Ends every wheel or arrow-key run held below the component, depth first, so its host
// gesture closes before the sheet takes the focus rather than at its quiet timeout.
void stopWheelRuns (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* slider = dynamic_cast<moskin7::ui::FeelSlider*> (child); slider != nullptr && slider->isWheelGestureOpen())
            slider->stopWheelGesture();
        stopWheelRuns (*child);
    }
}
} // namespace

juce::Component* CorvaneSummingAudioProcessorEditor::getControllerSheet() const noexcept
{
    return controllerSheet.get();
}

void CorvaneSummingAudioProcessorEditor::dismissControllerSheet()
{
    if (controllerSheet != nullptr)
        controllerSheet->dismiss();
}

ostrel::midi::ControllerSheetStyle CorvaneSummingAudioProcessorEditor::controllerSheetStyle()
{
    ostrel::midi::ControllerSheetStyle style;
    style.accentColour = lookAndFeel.getAccentColour();
    style.signalColour = lookAndFeel.getAccentColour();
    style.underlineThickness = sheetUnderlineThickness;
    return style;
}

void CorvaneSummingAudioProcessorEditor::openControllerSheet()
{
    const SafeEditor safe (this);

    if (view != nullptr && ! view->finishGestures())
        return;

    // The sheet's window-size buttons work through the size keeper.
    if (safe == nullptr || editorSize == nullptr)
        return;

    if (shortcutSheet != nullptr)
        shortcutSheet->dismiss();

    if (safe == nullptr)
        return;

    if (controllerSheet == nullptr)
        controllerSheet = std::make_unique<ostrel::midi::ControllerSheet> (processor.midiLearn, *this, *editorSize,
                                                                           ostrel::midi::ControllerSheetStyle());

    auto& sheet = *controllerSheet;
    // Applied at every opening, not just at creation, because the accent colour can change while
    // the sheet is kept.
    sheet.setStyle (controllerSheetStyle());
    sheet.fontsApplied = false;
    sheet.styleAllScrollBars();

    // Lays out again by hand: setBounds below calls resized() only when the size changes, so a
    // reopened sheet would keep its old layout. A new sheet still has width 0 and is laid out by
    // setBounds.
    if (sheet.getWidth() > 0)
        sheet.resized();

    sheet.list.repaint();
    sheet.repaint();

    stopWheelRuns (*this);

    // Adds the sheet hidden, so it is not seen half filled; setVisible at the end reveals it.
    if (sheet.getParentComponent() == nullptr)
        addChildComponent (sheet);

    sheet.setBounds (getLocalBounds());

    // Rebuilt from scratch so that reopening adds no duplicates. Parameters that are not ranged or
    // not automatable are left out.
    sheet.controls.clear();
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->isAutomatable())
            sheet.controls.emplace_back (ranged->paramID, ranged->getName (maxControlNameLength));

    sheet.hasDefault = processor.midiLearn.hasDefaultMappings();
    processor.midiLearn.rescanDevices();

    // Turns null if the sheet is deleted, so it is tested again after calls that may lead to that.
    const juce::Component::SafePointer<ostrel::midi::ControllerSheet> live (controllerSheet.get());

    if (live == nullptr)
        return;
    live->rebuildDeviceButtons();
    if (live == nullptr)
        return;
    live->message.clear();
    live->searchField.clear();
    live->viewport.setViewPosition (0, 0);
    live->refresh (true);
    if (live == nullptr)
        return;
    if (live->shownLearnTarget.isNotEmpty())
        live->selectControl (live->shownLearnTarget);
    if (live == nullptr)
        return;
    live->rebuildWindowSizeButtons();
    live->updateWindowSizeButtons();
    // The sheet must be visible before it can take the keyboard focus. toFront (false) only raises
    // it, and the focus is then asked for explicitly.
    live->setVisible (true);
    live->toFront (false);
    live->grabKeyboardFocus();
    live->startTimer (ostrel::midi::ControllerSheet::refreshIntervalMs);
}

void CorvaneSummingAudioProcessorEditor::beginControllerLearn (const juce::String& parameterId)
{
    const SafeEditor safe (this);
    openControllerSheet();

    // Opening the sheet may have deleted the editor, and processor is reached through it, so the
    // test must come first.
    if (safe != nullptr)
        processor.midiLearn.beginLearn (parameterId);
}
