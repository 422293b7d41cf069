/*
 * Counts live editors and instances in process-wide atomics and runs the installed purge once both
 * are zero. Each drop in a count requests a purge on the message thread, where purgeIfUnused reads
 * the counts again, so a user added in the meantime prevents it.
 */
#include "family/art/StoreUsers.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace ostrel::family::art
{
namespace
{
std::atomic<int> editorCount { 0 };
std::atomic<int> instanceCount { 0 };
std::atomic<PurgeFunction> storePurge { nullptr };

// Without a message manager there is no thread to purge on, so the request is dropped.
void purgeNowOrLater()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm != nullptr && mm->isThisTheMessageThread())
        purgeIfUnused();
    else if (mm != nullptr)
        juce::MessageManager::callAsync ([] { purgeIfUnused(); });
}
} // namespace

void addUsers (int editorDelta, int instanceDelta)
{
    editorCount.fetch_add (editorDelta);
    instanceCount.fetch_add (instanceDelta);

    if (editorDelta < 0 || instanceDelta < 0)
        purgeNowOrLater();
}

void releaseInstance()
{
    instanceCount.fetch_sub (1);
    purgeNowOrLater();
}

void purgeIfUnused()
{
    // Loaded once, so the pointer tested for null is the one called even if setStorePurge swaps it
    // meanwhile.
    auto purge = storePurge.load();

    if (purge == nullptr || editorCount.load() != 0 || instanceCount.load() != 0)
        return;

    purge();
}

int liveEditorCount() noexcept { return editorCount.load(); }
int liveInstanceCount() noexcept { return instanceCount.load(); }

void setStorePurge (PurgeFunction purge) noexcept { storePurge.store (purge); }

EditorHold::EditorHold()
    : keepAlive (juce::Image::ARGB, 1, 1, false, juce::NativeImageType())
{
    editorCount.fetch_add (1);
}

EditorHold::~EditorHold()
{
    editorCount.fetch_sub (1);
    purgeNowOrLater();
}
} // namespace ostrel::family::art
