// Writes the standalone application's settings file with a processor state in the given
// role, so the idle-cost script can start the real application as a Channel or a Bus
// without clicking its header: corvane_idle_state channel|bus <settings file>.
#include "processor/PluginProcessor.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 3 || (juce::String (argv[1]) != "channel" && juce::String (argv[1]) != "bus"))
    {
        std::cerr << "usage: corvane_idle_state channel|bus <settings file>\n";
        return 2;
    }

    // The parameter tree starts a timer; the processor needs a message manager.
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::MemoryBlock state;

    {
        CorvaneSummingAudioProcessor processor;
        processor.setMode (juce::String (argv[1]) == "bus" ? CorvaneSummingAudioProcessor::busRole
                                                           : CorvaneSummingAudioProcessor::channelRole);
        processor.getStateInformation (state);
    }

    // The form the framework's standalone wrapper reads back at start-up.
    juce::XmlElement settings ("PROPERTIES");
    auto* value = settings.createNewChildElement ("VALUE");
    value->setAttribute ("name", "filterState");
    value->setAttribute ("val", state.toBase64Encoding());

    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    file.getParentDirectory().createDirectory();

    if (! settings.writeTo (file))
    {
        std::cerr << "could not write " << file.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}
