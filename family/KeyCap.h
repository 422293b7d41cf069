#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ostrel::family::detail
{
// The invisible button of one key of a bay: it takes clicks, keyboard focus and
// accessibility actions, the bay paints everything.
class Cap : public juce::Button
{
public:
    explicit Cap (const juce::String& name);
    ~Cap() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType) override;
    void handleCommandMessage (int commandId) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void buttonStateChanged() override;

    std::function<void()> onVisualChange;
    std::function<void (juce::Graphics&)> paintFocus;
    std::function<void (const juce::MouseEvent&)> onPopupClick;

    // Above 0 while a mouse release or a click command of this cap is handled, so that the
    // owner tells a click by the user from a toggle made by code.
    int userClickDepth = 0;

private:
    void focusChanged();

    JUCE_DECLARE_NON_COPYABLE (Cap)
};

class CapAccessibility : public juce::AccessibilityHandler
{
public:
    explicit CapAccessibility (Cap& capToWrap);

    juce::String getTitle() const override;
    juce::AccessibleState getCurrentState() const override;

private:
    Cap& cap;
};
} // namespace ostrel::family::detail
