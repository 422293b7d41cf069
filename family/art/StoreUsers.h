#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ostrel::family::art
{
// Process-wide counts of live editors and live processors. They exist before any
// artwork store; when both fall to zero the store (if one exists) empties its caches.
void addUsers (int editorDelta, int instanceDelta);
void releaseInstance();
void purgeIfUnused();

int liveEditorCount() noexcept;
int liveInstanceCount() noexcept;

// The store installs its cache purge here when it is created and removes it when it
// is deleted; with none installed there is nothing to purge.
using PurgeFunction = void (*)();
void setStorePurge (PurgeFunction purge) noexcept;

// An editor's registration as a user of the art, held for the editor's whole life.
class EditorHold
{
public:
    EditorHold();
    ~EditorHold();

private:
    juce::Image keepAlive;

    JUCE_DECLARE_NON_COPYABLE (EditorHold)
};
} // namespace ostrel::family::art
