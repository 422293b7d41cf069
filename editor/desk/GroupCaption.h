#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace corvane::desk
{
// The line under the desk header naming the instance's group ("GROUP n"), its track
// count and an optional warning; a click, Return or space opens the menu of the eight
// groups. It draws in the desk's design coordinates. Message thread only.
class GroupCaption : public juce::Button
{
public:
    using PickAction = std::function<void (int group)>;

    GroupCaption();
    ~GroupCaption() override;

    // Stores and repaints unless the group and both texts are unchanged (a colour change
    // alone is ignored).
    void setCaption (int group, const juce::String& tracksText, const juce::String& warningText, juce::Colour warningColour);
    // Stores the placement and sets the bounds ((x - 6) s, (y - 3) s, (rightLimit - x + 6) s, 20 s).
    void layout (float x, float y, float scale, float rightLimit);
    void showGroupMenu();

    bool hitTest (int x, int y) override;
    void clicked() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType) override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    // Asked each time the menu opens; the callback it returns receives the chosen group.
    std::function<PickAction()> makePickAction;

    // Reaches what the caption shows for tests; the program never uses it.
    struct TestAccess
    {
        const GroupCaption& caption;

        int group() const noexcept { return caption.group; }
        const juce::String& tracksText() const noexcept { return caption.tracksText; }
        const juce::String& warningText() const noexcept { return caption.warningText; }
        juce::Colour warningColour() const noexcept { return caption.warningColour; }
        float hitWidth() const noexcept { return caption.hitWidth; }
    };

private:
    float scale = 1.0f;
    float x = 30.0f, y = 70.0f;
    float rightLimit = 400.0f;
    float hitWidth = 80.0f;
    int group = 1;
    juce::String tracksText, warningText;
    juce::Colour warningColour { 0x00000000 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroupCaption)
};
} // namespace corvane::desk
