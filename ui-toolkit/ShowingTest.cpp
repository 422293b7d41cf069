/*
 * Climbs from the watched component to its top-level one, failing at the first hidden link, then
 * answers from a cached minimised state that is refreshed when due.
 */
#include "ui-toolkit/ShowingTest.h"

namespace moskin7::ui
{
bool ShowingTest::isShowing (double nowSeconds)
{
    const juce::Component* top = &watched;

    for (;;)
    {
        if (! top->isVisible())
            return false;

        auto* parent = top->getParentComponent();

        if (parent == nullptr)
            break;

        top = parent;
    }

    const bool windowed = hasWindow ? hasWindow (*top) : top->getPeer() != nullptr;

    if (! windowed)
    {
        askedAt = -1.0;
        return false;
    }

    // Besides elapsed time, a new top-level component, a reset askedAt or a clock that ran
    // backwards forces a new question.
    const bool due = top != askedTop || askedAt < 0.0 || nowSeconds < askedAt || nowSeconds - askedAt >= recheckSeconds;

    if (due)
    {
        ++minimisedQueries;

        if (isMinimised)
            minimised = isMinimised (*top);
        else if (auto* peer = top->getPeer())
            minimised = peer->isMinimised();
        else
            minimised = false;

        askedTop = top;
        askedAt = nowSeconds;
    }

    return ! minimised;
}
} // namespace moskin7::ui
