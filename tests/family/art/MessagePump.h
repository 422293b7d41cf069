#pragma once

#include <juce_events/juce_events.h>

namespace art_test
{
// Runs the message loop until the condition holds; false when the time runs out first.
template <typename Condition>
bool pumpUntil (Condition&& done, int timeoutMs = 10000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    return true;
}
} // namespace art_test
