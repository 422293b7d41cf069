/*
 * Collects components waiting for art, one entry each, and repaints them all in one go. Each round
 * takes the whole list, so a component must be added again to be repainted again.
 */
#include "family/art/RepaintNotifier.h"

#include "family/art/DecodeQueue.h"

namespace ostrel::family::art
{
void RepaintNotifier::add (juce::Component* component, juce::Rectangle<int> area)
{
    if (component == nullptr)
        return;
    for (auto& p : pending)
        if (p.component.getComponent() == component)
        {
            // An empty area means the whole component, so it wins over any partial one.
            p.area = (! p.area.isEmpty() && ! area.isEmpty()) ? p.area.getUnion (area) : juce::Rectangle<int>();
            return;
        }
    pending.push_back ({ component, area });
}

void RepaintNotifier::repaintAll()
{
    // Taken out first, so an add made during the loop waits for the next round.
    auto waiting = std::move (pending);
    pending.clear();
    if (! waiting.empty())
    {
        const juce::ScopedLock sl (lock);
        activity.mark();
    }

    for (auto& p : waiting)
    {
        auto* c = p.component.getComponent();
        if (c == nullptr)
            continue;
        if (p.area.isEmpty())
            c->repaint();
        else if (const auto clipped = p.area.getIntersection (c->getLocalBounds()); ! clipped.isEmpty())
            c->repaint (clipped);
    }
}
} // namespace ostrel::family::art
