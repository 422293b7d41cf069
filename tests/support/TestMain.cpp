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

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
