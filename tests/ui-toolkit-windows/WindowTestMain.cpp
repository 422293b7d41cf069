#include "support/WindowTestRun.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// JUCE opens its X display once per process: each screen runs as a child of this
// executable under an Xvfb of its own, with DISPLAY set before JUCE starts.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    if (! corvane::test::isWindowChild())
    {
        if (std::getenv ("DISPLAY") == nullptr)
            setenv ("DISPLAY", ":1999", 1);

        return RUN_ALL_TESTS();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
