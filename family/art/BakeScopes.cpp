/*
 * Keeps per-thread notes on which render or bake is under way, so that code deep in a call can
 * tell whether it may render and whether images were missing.
 */
#include "family/art/BakeScopes.h"

#include <juce_events/juce_events.h>

namespace ostrel::family::art
{
namespace detail
{
ThreadArtState& threadArtState() noexcept
{
    thread_local ThreadArtState state;
    return state;
}

bool onMessageThreadOrNone() noexcept
{
    // Asks without creating a message manager, so the check has no side effect.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread();
}
} // namespace detail

RequestScope::RequestScope() : previous (detail::threadArtState().request)
{
    // Scopes nest as a stack: each must end on the thread that made it, in reverse order, for
    // `previous` to be restored correctly.
    detail::threadArtState().request = this;
}

RequestScope::~RequestScope() { detail::threadArtState().request = previous; }

bool canRenderHere() noexcept
{
    return detail::onMessageThreadOrNone() && detail::threadArtState().request == nullptr;
}

bool imagesMissing() noexcept
{
    const auto& state = detail::threadArtState();
    return (state.request != nullptr && state.request->missingKey.isNotEmpty()) || state.missed;
}
} // namespace ostrel::family::art
