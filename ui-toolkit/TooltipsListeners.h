#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace moskin7::ui::detail
{
// Every tooltip host of the process follows the "showTooltips" switch through this list.
class TooltipsListener
{
public:
    virtual ~TooltipsListener() = default;
    virtual void tooltipsChanged (bool on) = 0;
};

// No internal lock: changed and walked on the message thread only. A walk tolerates
// listeners that are removed or added while it runs.
using TooltipsListenerList = juce::ListenerList<TooltipsListener>;

// Makes the process's list on first use (from any thread; exactly one list is made) and
// adds the listener unless it is already there (adding, like walking, on the message thread).
std::shared_ptr<TooltipsListenerList> getTooltipsListeners (TooltipsListener* listener);

// The list when it has been made, else null.
std::shared_ptr<TooltipsListenerList> findTooltipsListeners();
} // namespace moskin7::ui::detail
