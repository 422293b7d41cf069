#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Headless unless the run says otherwise: JUCE falls back to ":0" when DISPLAY is
    // unset, which could be a real desktop.
    if (std::getenv ("DISPLAY") == nullptr)
        setenv ("DISPLAY", ":1999", 1);

    // A child run that must start without any message manager (see the processor tests).
    if (std::getenv ("CORVANE_TEST_WITHOUT_MESSAGE_MANAGER") != nullptr)
        return RUN_ALL_TESTS();

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
