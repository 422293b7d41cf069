#pragma once

#include <juce_core/juce_core.h>

namespace ostrel::family::art
{
// Installed by paint code around an immediate render: the store records the first
// missing master here instead of decoding it.
class RequestScope
{
public:
    RequestScope();
    ~RequestScope();

    juce::String missingKey;
    RequestScope* const previous;

    JUCE_DECLARE_NON_COPYABLE (RequestScope)
};

// Installed by the job runner around one bake job.
struct BakeScope
{
    bool lowPriority = false;
    juce::StringArray missing;
};

namespace detail
{
struct ThreadArtState
{
    RequestScope* request = nullptr;
    BakeScope* bake = nullptr;
    bool missed = false;
};

ThreadArtState& threadArtState() noexcept;
bool onMessageThreadOrNone() noexcept;
} // namespace detail

// True when rendering at once is possible here: the message thread (or no message
// manager) and no request scope installed.
bool canRenderHere() noexcept;

// True when this thread's installed request scope holds a missing key or its missed flag is set.
bool imagesMissing() noexcept;
} // namespace ostrel::family::art
