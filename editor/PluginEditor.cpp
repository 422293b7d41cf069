#include "editor/PluginEditor.h"

#include "editor/PixelRounding.h"
#include "editor/RoleColours.h"
#include "editor/desk/ChannelDeskView.h"
#include "family/art/ArtBundle.h"
#include "family/art/Store.h"
#include "midi-learn/command/LearnControllerCommand.h"
#include "ui-toolkit/FocusRing.h"
#include "ui-toolkit/GlassFonts.h"
#include "updates/UpdateEndpoint.h"

namespace corvane
{
namespace
{
constexpr float minimumSizeFactor = 0.9f;
constexpr float maximumSizeFactor = 1.75f;
constexpr int shortcutCompactBelow = 543;
const juce::Colour editorBackground { 0xff0b0d11 };

int scaledBound (int dimension, float factor)
{
    return roundHalfEven (static_cast<float> (dimension) * factor);
}
} // namespace

juce::String editorSizeKey (bool isBus)
{
    return isBus ? "CorvaneSumming.bus" : "CorvaneSumming.channel";
}
} // namespace corvane

using SafeEditor = juce::Component::SafePointer<CorvaneSummingAudioProcessorEditor>;

namespace
{
constexpr const char* productId = "Qd4t";
constexpr const char* productVersion = "1.3.19";
constexpr int updatePollMs = 1000 / 3;

// The family's Archivo faces, so desk text matches the family controls; left alone when
// the family art (and with it the fonts) is not registered.
void registerDeskTypefaces()
{
    auto& store = ostrel::family::art::Store::get();
    const auto regular = store.font (12.0f, false);
    const auto bold = store.font (12.0f, true);

    if (regular.getTypefaceName().containsIgnoreCase ("Archivo"))
        moskin7::glass::registerGlassTypefaces (regular.getTypefacePtr(),
                                                bold.getTypefaceName().containsIgnoreCase ("Archivo") ? bold.getTypefacePtr() : nullptr);
}
} // namespace

CorvaneSummingAudioProcessorEditor::CorvaneSummingAudioProcessorEditor (CorvaneSummingAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), tooltipHost (*this)
{
    vblank = std::make_unique<juce::VBlankAttachment> (this, [this] { onVBlank (moskin7::ui::FrameWatchdog::nowSeconds()); });

    frameWatchdog.canTick = [this] { return canTick(); };
    frameWatchdog.onFrame = [this] (float ms) { watchdogTick (ms); };
    frameWatchdog.start();

    namespace art = ostrel::family::art;
    auto& store = art::Store::get();
    store.registerBundle ("corvanebus", art::busArtBundle::bundle());
    store.registerBundle ("corvanechannel", art::channelArtBundle::bundle());
    store.registerBundle ("corvaneknobs", art::knobArtBundle::bundle());
    registerDeskTypefaces();

    setLookAndFeel (&lookAndFeel);

    const SafeEditor safe (this);
    processor.remoteTrimHook = [safe] {
        if (safe != nullptr)
            safe->onProcessorTrimChanged();
    };

    updateChecker = ostrel::updates::sharedChecker();
    updateChecker->configure (productId, productVersion, ostrel::updates::defaultEndpoint());
    updatePoll.onTick = [this] {
        if (isShowingNow())
            updateChecker->startCheckIfDue();
    };
    updatePoll.startTimer (updatePollMs);

    shortcutLook = ostrel::family::makeShortcutSheetLook (corvane::desk::makeDeskFace (processor.getMode() == 1));
    shortcutLook->compactBelowHeight = corvane::shortcutCompactBelow;

    rebuildViewForRole();
    buildShortcutLists();
    setWantsKeyboardFocus (true);
    moskin7::ui::setAccessibleText (*this, "Ostrel Corvane Summing",
                                    "Analog-console summing system: Channel instances on every track, one Bus on the master");

    const bool bus = cachedRole == 1;
    const auto limits = defaultEditorSize (bus);
    editorSize = std::make_unique<moskin7::ui::EditorSize> (*this, corvane::editorSizeKey (bus), limits.width, limits.height);
    editorSize->restore();
    constructed = true;

    if (view != nullptr)
        view->prepareDeckArt();
}

CorvaneSummingAudioProcessorEditor::~CorvaneSummingAudioProcessorEditor()
{
    processor.remoteTrimHook = nullptr;

    if (view != nullptr)
        view->finishGestures();

    if (auto* failure = downloadFailure.getComponent())
        failure->exitModalState (0);

    setLookAndFeel (nullptr);
}

corvane::SizeLimits CorvaneSummingAudioProcessorEditor::defaultEditorSize (bool isBus)
{
    corvane::SizeLimits s;
    s.width = isBus ? 940 : 540;
    s.height = isBus ? 700 : 430;
    s.minWidth = corvane::scaledBound (s.width, corvane::minimumSizeFactor);
    s.minHeight = corvane::scaledBound (s.height, corvane::minimumSizeFactor);
    s.maxWidth = corvane::scaledBound (s.width, corvane::maximumSizeFactor);
    s.maxHeight = corvane::scaledBound (s.height, corvane::maximumSizeFactor);
    return s;
}

//==============================================================================
void CorvaneSummingAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (corvane::editorBackground);
}

void CorvaneSummingAudioProcessorEditor::resized()
{
    if (view != nullptr)
        view->setBounds (0, 0, getWidth(), getHeight());
}

void CorvaneSummingAudioProcessorEditor::visibilityChanged()
{
    showing.recheck();
    moskin7::ui::chooseRenderer (rendererChoice, *this);
    takeFocusWhenFirstShown();
}

void CorvaneSummingAudioProcessorEditor::parentHierarchyChanged()
{
    showing.recheck();
    moskin7::ui::chooseRenderer (rendererChoice, *this);
    takeFocusWhenFirstShown();
}

// The focus entering or leaving the editor reports how it came, so that only a focus from
// the Tab key draws a ring; moves between the editor's widgets are reported by the
// widgets that draw rings (the framework tells a parent only when the focus enters or
// leaves it).
//
// The editor holds the focus only so that its shortcuts work, and has nothing to show for
// it: a focus the Tab key brings goes on to the next stop (Shift+Tab: the previous one).
void CorvaneSummingAudioProcessorEditor::focusGained (FocusChangeType cause)
{
    moskin7::ui::noteFocusChange (cause);

    if (cause == focusChangedByTabKey)
        moveKeyboardFocusToSibling (! juce::ModifierKeys::currentModifiers.isShiftDown());
}

void CorvaneSummingAudioProcessorEditor::focusOfChildComponentChanged (FocusChangeType cause)
{
    moskin7::ui::noteFocusChange (cause);
}

void CorvaneSummingAudioProcessorEditor::takeFocusWhenFirstShown()
{
    // The shortcuts should work at once in a new window, before any click; later the
    // focus is where the user put it.
    if (focusTakenOnShow || ! isShowing() || getPeer() == nullptr)
        return;

    focusTakenOnShow = true;

    if (! hasKeyboardFocus (true))
        grabKeyboardFocus();
}

//==============================================================================
bool CorvaneSummingAudioProcessorEditor::isShowingNow() const
{
    return showing.isShowing (moskin7::ui::FrameWatchdog::nowSeconds());
}

bool CorvaneSummingAudioProcessorEditor::canTick() const
{
    return isShowingNow();
}

void CorvaneSummingAudioProcessorEditor::watchdogTick (float ms)
{
    if (isShowingNow())
        tickFrame (ms);
}

void CorvaneSummingAudioProcessorEditor::onVBlank (double t)
{
    if (! showing.isShowing (t))
    {
        if (processor.getMode() != cachedRole)
            rebuildViewForRole();
        return;
    }

    const auto ms = frameGate.accept (t);

    if (! ms.has_value())
        return;

    frameWatchdog.lastExternalFrameSeconds = t;
    tickFrame (*ms);
}

void CorvaneSummingAudioProcessorEditor::tickFrame (float ms)
{
    // The window's appearance reaches no callback of the editor itself: its first frame
    // on screen is the first moment it is shown.
    takeFocusWhenFirstShown();
    const SafeEditor safe (this);

    if (processor.getMode() != cachedRole)
        rebuildViewForRole();

    if (safe != nullptr && view != nullptr)
        view->tick (ms);

    if (safe != nullptr)
        refreshUpdateState (true);
}

void CorvaneSummingAudioProcessorEditor::onProcessorTrimChanged()
{
    if (view != nullptr)
        view->remoteTrimChanged();
}

//==============================================================================
void CorvaneSummingAudioProcessorEditor::rebuildViewForRole()
{
    const SafeEditor safe (this);
    const int role = processor.getMode();

    if (role == cachedRole && view != nullptr)
        return;

    // Whether this rebuild must make the size keeper again is decided by construction
    // having finished, not by a keeper happening to exist: a rebuild stopped after the
    // keeper was deleted must not lose the remembered size for good.
    const bool remakeKeeper = constructed;
    controllerSheet.reset();
    editorSize.reset();

    cachedRole = role;
    const bool bus = role == 1;

    if (view != nullptr)
    {
        if (! view->finishGestures() || safe == nullptr)
            return;

        removeChildComponent (view.get());
        view.reset();
    }

    if (safe == nullptr)
        return;

    recolourForRole (corvane::roleAccent (role));

    if (bus)
        view = corvane::makeBusDeskView (processor, 0);
    else
        view = std::make_unique<corvane::desk::ChannelDeskView> (processor, 0);

    view->fillOptionsMenu = [safe] (juce::PopupMenu& menu) {
        if (safe != nullptr)
            safe->buildOptionsMenu (menu);
    };
    view->onUpdateChipClicked = [safe] {
        if (safe != nullptr)
            safe->showUpdateActions();
    };
    addAndMakeVisible (*view);

    updateRefreshCount = 0;
    refreshUpdateState (false);

    if (shortcutSheet != nullptr && shortcutSheet->isVisible())
    {
        shortcutSheet->setRows (shortcutsFor (role));
        shortcutSheet->toFront (true);
        shortcutSheet->grabKeyboardFocus();
    }

    const auto limits = defaultEditorSize (bus);
    setResizable (true, true);
    setResizeLimits (limits.minWidth, limits.minHeight, limits.maxWidth, limits.maxHeight);
    setSize (limits.width, limits.height);

    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio (static_cast<double> (limits.width) / static_cast<double> (limits.height));

    if (remakeKeeper)
    {
        editorSize = std::make_unique<moskin7::ui::EditorSize> (*this, corvane::editorSizeKey (bus), limits.width, limits.height);
        editorSize->restore();
    }

    resized();

    if (safe != nullptr && view != nullptr)
    {
        view->prepareDeckArt();
        repaint();
    }
}

void CorvaneSummingAudioProcessorEditor::recolourForRole (juce::Colour accent)
{
    lookAndFeel.setAccentColour (accent, corvane::secondColourFor (accent));

    auto face = corvane::desk::makeDeskFace (cachedRole == 1);
    face.accent = accent;
    shortcutLook->setHeadingColour (face.lightColour (false, false));

    if (shortcutSheet != nullptr)
        shortcutSheet->repaint();

    repaint();
}
