#include "editor/FocusKeeper.h"
#include "support/FakePeer.h"
#include "ui-toolkit/FocusRing.h"

#include <gtest/gtest.h>

#include <vector>

// How the focus moved, and what the focus keeper undoes, on a window with a peer of its own
// that the test drives as the desktop would (clicks, the window losing and getting back the
// input focus).
namespace
{
using corvane::test::FakePeer;

// A widget that draws a ring and reports its focus, as the desk's controls do.
struct RingedWidget : juce::Component
{
    RingedWidget() { setWantsKeyboardFocus (true); }
    void focusGained (FocusChangeType cause) override { moskin7::ui::noteFocusGained (*this, cause); }
    void focusLost (FocusChangeType) override { moskin7::ui::noteFocusLost (*this); }
};

// The editor stand-in: it wants the focus, holds two widgets and a focus keeper.
struct Owner : juce::Component
{
    Owner()
    {
        setWantsKeyboardFocus (true);
        addAndMakeVisible (a);
        addAndMakeVisible (b);
        a.setBounds (0, 0, 50, 50);
        b.setBounds (50, 0, 50, 50);
    }

    void focusGained (FocusChangeType cause) override { moskin7::ui::noteFocusChange (cause); }
    void focusOfChildComponentChanged (FocusChangeType cause) override { moskin7::ui::noteFocusChange (cause); }

    RingedWidget a, b;
    corvane::FocusKeeper keeper { *this };
};

// A top-level window that wants the focus itself, as the framework's windows do.
struct Window : juce::Component
{
    Window()
    {
        setWantsKeyboardFocus (true);
        addAndMakeVisible (owner);
        owner.setBounds (0, 0, 100, 50);
        setBounds (0, 0, 100, 50);
        addToDesktop (0);
        setVisible (true);
    }

    ~Window() override { removeFromDesktop(); }

    juce::ComponentPeer* createNewPeer (int flags, void*) override { return new FakePeer (*this, flags); }

    Owner owner;
};

void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }

void click (juce::ComponentPeer& peer, juce::Point<float> at)
{
    const auto now = juce::Time::currentTimeMillis();
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now);
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                           juce::MouseInputSource::defaultOrientation, now + 1);
}

TEST (FocusRing, OnlyAFocusFromTheTabKeyShowsItsRing)
{
    Window window;
    auto& w = window.owner;

    w.a.grabKeyboardFocus();
    ASSERT_TRUE (w.a.hasKeyboardFocus (false));
    EXPECT_FALSE (moskin7::ui::showsFocusRing (w.a)) << "a focus the program gave";

    w.a.moveKeyboardFocusToSibling (true);
    ASSERT_TRUE (w.b.hasKeyboardFocus (false));
    EXPECT_TRUE (moskin7::ui::showsFocusRing (w.b)) << "a focus from the Tab key";
    EXPECT_TRUE (moskin7::ui::showsFocusRing (w, true)) << "the owner contains it";
    EXPECT_FALSE (moskin7::ui::showsFocusRing (w.a));

    click (*window.getPeer(), { 25.0f, 25.0f });
    ASSERT_TRUE (w.a.hasKeyboardFocus (false));
    EXPECT_FALSE (moskin7::ui::showsFocusRing (w.a)) << "a focus a click gave";
    pump();
}

// A window of the framework's own widgets, as a preset dialog is: nobody reports how their
// focus moved, so the ring comes from where the last press was.
struct DialogWindow : juce::Component
{
    DialogWindow()
    {
        for (auto* c : widgets())
            addAndMakeVisible (c);
        field.setBounds (0, 0, 100, 24);
        save.setBounds (110, 0, 60, 24);
        overwrite.setBounds (180, 0, 60, 24);
        setBounds (0, 0, 240, 24);
        addToDesktop (0);
        setVisible (true);
    }

    ~DialogWindow() override { removeFromDesktop(); }

    juce::ComponentPeer* createNewPeer (int flags, void*) override { return new FakePeer (*this, flags); }

    std::vector<juce::Component*> widgets() { return { &field, &save, &overwrite }; }

    juce::TextEditor field;
    juce::TextButton save { "Save" };
    juce::ToggleButton overwrite { "Replace" };
};

void pressTab (juce::ComponentPeer& peer) { peer.handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey)); }

TEST (FocusRing, TheFrameworksOwnWidgetsShowARingForTheTabKeyAndNoneForAClick)
{
    DialogWindow window;
    auto& peer = *window.getPeer();
    const auto widgets = window.widgets();
    auto centreOf = [] (juce::Component* c) { return c->getBounds().getCentre().toFloat(); };

    for (size_t i = 0; i < widgets.size(); ++i)
    {
        auto* widget = widgets[i];
        const auto name = widget->getName().isEmpty() ? juce::String ((int) i) : widget->getName();

        click (peer, centreOf (widget));
        ASSERT_TRUE (widget->hasKeyboardFocus (false)) << name;
        EXPECT_FALSE (moskin7::ui::showsFocusRing (*widget)) << "a click on widget " << name;

        // Tab on from the clicked widget: the next one shows its ring, the clicked one none.
        auto* next = widgets[(i + 1) % widgets.size()];
        pressTab (peer);
        ASSERT_TRUE (next->hasKeyboardFocus (false)) << "Tab from widget " << name;
        EXPECT_TRUE (moskin7::ui::showsFocusRing (*next)) << "Tab from widget " << name;
        EXPECT_FALSE (moskin7::ui::showsFocusRing (*widget)) << name;
    }
    pump();
}

TEST (FocusRing, ShiftTabBackToAClickedFrameworkWidgetShowsItsRing)
{
    DialogWindow window;
    auto& peer = *window.getPeer();

    click (peer, window.field.getBounds().getCentre().toFloat());
    ASSERT_TRUE (window.field.hasKeyboardFocus (false));
    EXPECT_FALSE (moskin7::ui::showsFocusRing (window.field));
    pump();

    pressTab (peer);
    ASSERT_TRUE (window.save.hasKeyboardFocus (false));
    pump();

    peer.handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    ASSERT_TRUE (window.field.hasKeyboardFocus (false));
    pump();
    EXPECT_TRUE (moskin7::ui::showsFocusRing (window.field)) << "the keyboard brought the focus back";

    // A new click on it is a click again.
    click (peer, window.field.getBounds().getCentre().toFloat());
    pump();
    EXPECT_FALSE (moskin7::ui::showsFocusRing (window.field));
}

TEST (FocusKeeper, AClickFocusTheWindowsReturnToFocusRestoresOverIsGivenBack)
{
    Window window;
    auto& w = window.owner;
    auto& peer = *window.getPeer();

    // B holds the focus when the window loses the input focus (a dialog took it).
    w.b.grabKeyboardFocus();
    peer.handleFocusLoss();
    pump();

    // The user clicks A; then the window's input focus comes back, and the framework
    // restores B without telling A.
    click (peer, { 25.0f, 25.0f });
    ASSERT_TRUE (w.a.hasKeyboardFocus (false));
    peer.handleFocusGain();
    ASSERT_TRUE (w.b.hasKeyboardFocus (false));
    EXPECT_EQ (moskin7::ui::componentRobbedOfAClickFocus(), &w.a);

    pump();
    EXPECT_TRUE (w.a.hasKeyboardFocus (false)) << "the clicked widget has the focus back";
    EXPECT_EQ (moskin7::ui::componentRobbedOfAClickFocus(), nullptr);
}

TEST (FocusKeeper, AFocusOnTheWindowItselfGoesOnToTheOwner)
{
    Window window;
    window.grabKeyboardFocus();
    ASSERT_TRUE (window.hasKeyboardFocus (false));
    pump();
    EXPECT_TRUE (window.owner.hasKeyboardFocus (false));
}

TEST (FocusKeeper, AnOrdinaryMoveAfterAClickIsLeftAlone)
{
    Window window;
    auto& w = window.owner;

    click (*window.getPeer(), { 25.0f, 25.0f });
    ASSERT_TRUE (w.a.hasKeyboardFocus (false));
    w.b.grabKeyboardFocus();
    pump();
    EXPECT_TRUE (w.b.hasKeyboardFocus (false));
    EXPECT_EQ (moskin7::ui::componentRobbedOfAClickFocus(), nullptr);
}
} // namespace
