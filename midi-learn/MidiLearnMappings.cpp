/*
 * Keeps the controller mappings in a child tree of the parameter state and derives the live
 * bindings from it. An edit builds a fresh tree, installTree swaps it in, and syncFromState then
 * rebuilds the bindings. Stored defaults take the same route, but get one attempt and only while
 * the state has no such child. The methods that touch the state hold stateLock and call each other
 * while holding it, so they depend on the lock being re-entrant.
 */
#include "midi-learn/MidiLearn.h"

#include "midi-learn/MidiLearnPump.h"
#include "ui-toolkit/services/PropertiesFileIO.h"
#include "ui-toolkit/services/SharedSettingsFile.h"

namespace ostrel::midi
{
namespace
{
// The text stored under the defaults key; empty when there is none or no user file.
juce::String readDefaultsText (const juce::String& key, bool reloadFirst)
{
    auto settings = moskin7::ui::sharedSettingsFile();

    if (reloadFirst)
        settings->reload();

    auto* user = settings->getUserSettings();
    return user != nullptr ? user->getValue (key, {}) : juce::String();
}

std::vector<Mapping> withoutUnusable (std::vector<Mapping> list, const MidiLearn& engine)
{
    list.erase (std::remove_if (list.begin(), list.end(), [&] (const Mapping& m) { return ! engine.isUsable (m); }),
                list.end());
    return list;
}
} // namespace

bool MidiLearn::isUsable (const Mapping& mapping) const
{
    // The cheap check on the mapping itself comes first, so the parameter lookup sees only a valid
    // one.
    if (! mapping.isValid())
        return false;

    auto* parameter = parameterState.getParameter (mapping.parameter);

    if (parameter == nullptr || ! parameter->isAutomatable())
        return false;

    // A toggle mapping needs a boolean parameter, while an ordinary mapping may drive either kind.
    return ! mapping.toggle || parameter->isBoolean();
}

std::vector<Mapping> MidiLearn::getMappings() const
{
    const juce::ScopedLock lock (stateLock);
    // Unusable entries are hidden here but stay in the tree. A successful setMapping writes this
    // filtered list back, which drops them from the state.
    return withoutUnusable (readControllerTree (parameterState.state.getChildWithName (ids::controller)), *this);
}

bool MidiLearn::setMapping (const Mapping& mapping)
{
    const juce::ScopedLock lock (stateLock);

    if (! isUsable (mapping))
        return false;

    attachGestures();

    // A parameter has at most one mapping after an edit. Its old entry goes before the size check,
    // so a full list still accepts a replacement.
    auto list = getMappings();
    list.erase (std::remove_if (list.begin(), list.end(),
                                [&] (const Mapping& m) { return m.parameter == mapping.parameter; }),
                list.end());

    if (list.size() >= maxMappings)
        return false;

    list.push_back (mapping);
    const auto revision = stateRevision;
    auto tree = writeControllerTree (list);
    installTree (tree, true);
    syncFromState();

    // Installing notifies the host, and code reached from there may replace the state. Success
    // therefore means that the revision is unchanged and the bindings were built from this very
    // tree; ValueTree equality compares identity, not content.
    return stateRevision == revision && syncedTree == tree;
}

void MidiLearn::installTree (juce::ValueTree tree, bool copyDevice)
{
    const juce::ScopedLock lock (stateLock);
    auto& state = parameterState.state;
    const auto old = state.getChildWithName (ids::controller);

    // The device choice lives on the same tree as the mappings, so it is carried over before the
    // old tree is removed.
    if (copyDevice && isControllerTree (old) && old.hasProperty (ids::device))
        tree.setProperty (ids::device, old.getProperty (ids::device), nullptr);

    // Every "Controller" child goes, so a hostile state with two never keeps a stale one.
    for (int i = state.getNumChildren(); --i >= 0;)
        if (state.getChild (i).hasType (ids::controller))
            state.removeChild (i, nullptr);

    state.appendChild (tree, nullptr);
    // Once a tree has been installed, a later loadDefaultsOnce must not act on the state.
    defaultsDone = true;
    parameterState.processor.updateHostDisplay (
        juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

juce::String MidiLearn::defaultSettingsKey() const { return "controller." + contextId + ".default"; }

bool MidiLearn::hasDefaultMappings() const { return readDefaultsText (defaultSettingsKey(), false).isNotEmpty(); }

void MidiLearn::loadDefaultsOnce()
{
    const juce::ScopedLock lock (stateLock);

    if (defaultsDone)
        return;

    // Set before the checks below, so absent, rejected or unparsable text is not tried again on
    // every tick.
    defaultsDone = true;

    // An existing child wins over the defaults even when it holds no mappings.
    if (parameterState.state.getChildWithName (ids::controller).isValid())
        return;

    // The framework's parser recurses: only a text the settings reader's check passes
    // reaches it, whoever put the text in memory.
    const auto text = readDefaultsText (defaultSettingsKey(), true);

    if (! moskin7::ui::detail::isSafeForFrameworkXml (text))
        return;

    const auto xml = juce::parseXML (text);

    if (xml == nullptr)
        return;

    const auto list = withoutUnusable (readControllerTree (juce::ValueTree::fromXml (*xml)), *this);

    if (! list.empty())
        installTree (writeControllerTree (list), false);
}

void MidiLearn::syncFromState()
{
    const juce::ScopedLock lock (stateLock);
    const auto current = parameterState.state.getChildWithName (ids::controller);
    bool reuse;

    if (current == syncedTree)
    {
        if (stateRevision == syncedRevision)
            return;

        // The same tree under a new revision still counts as a new state, so no binding keeps its
        // controller history.
        reuse = false;
    }
    else
    {
        // An edit within the same revision and device lets unchanged mappings keep their received
        // halves and button states.
        reuse = stateRevision == syncedRevision && readDeviceProperty (syncedTree) == readDeviceProperty (current);
    }

    syncedTree = current;

    if (stateRevision != syncedRevision)
    {
        // A learn started under the previous revision must not bind a parameter in the new one.
        learnTarget = {};
        status = "Nothing received";
    }

    syncedRevision = stateRevision;

    auto old = std::move (bindings);
    bindings.clear();
    attachGestures();

    for (const auto& m : readControllerTree (current))
    {
        if (! isUsable (m))
            continue;

        auto same = reuse ? std::find_if (old.begin(), old.end(), [&] (const Binding& b) { return b.mapping == m; })
                          : old.end();

        if (same != old.end())
        {
            same->pending = false;
            bindings.push_back (std::move (*same));
            // Removing the reused entry stops a duplicate mapping in the tree from claiming the
            // same moved-from binding.
            old.erase (same);
        }
        else
        {
            Binding b;
            b.mapping = m;
            b.parameter = parameterState.getParameter (m.parameter);
            bindings.push_back (std::move (b));
        }
    }

    // The flag is true while there is something to receive for: a binding or a pending learn.
    bumpGeneration (! bindings.empty() || learnTarget.isNotEmpty());
}
} // namespace ostrel::midi
