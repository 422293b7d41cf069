#pragma once

#include "processor/PluginProcessor.h"
#include "support/TempHome.h"

#include <juce_core/juce_core.h>

#include <unistd.h>

// What the application tests share: where the standalone wrapper keeps its settings in
// a test home, how they are read, and the environment the application is started with.
namespace corvane::test
{
inline juce::File settingsFileIn (const juce::File& home)
{
    return home.getChildFile (".config").getChildFile ("Corvane Summing.settings");
}

// The settings file every Ostrel Audio product shares (tooltips, update checks).
inline juce::File sharedSettingsFileIn (const TempHome& home)
{
    return home.getConfig().getChildFile ("Ostrel Audio").getChildFile ("OstrelUI.settings");
}

// A shared file with tooltips off and no update check, for window tests whose screenshots
// must not catch a tooltip that a loaded machine lets appear in the middle of a step.
inline void seedQuietSharedSettings (const TempHome& home)
{
    const auto settings = sharedSettingsFileIn (home);
    settings.getParentDirectory().createDirectory();
    settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                              "  <VALUE name=\"showTooltips\" val=\"0\"/>\n  <VALUE name=\"checkForUpdates\" val=\"0\"/>\n"
                              "</PROPERTIES>\n");
}

// A processor state of the role (0 Channel, 1 Bus) as the wrapper stores it in
// "filterState".
inline juce::String stateOfMode (int mode)
{
    corvane::group::GroupRegistry registry;
    CorvaneSummingAudioProcessor p (registry);
    p.setMode (mode);
    juce::MemoryBlock data;
    p.getStateInformation (data);
    return data.toBase64Encoding();
}

inline std::unique_ptr<juce::XmlElement> readSettings (const juce::File& home)
{
    return juce::parseXML (settingsFileIn (home));
}

inline juce::String settingValue (const juce::XmlElement& xml, const juce::String& key)
{
    for (auto* e : xml.getChildWithTagNameIterator ("VALUE"))
        if (e->getStringAttribute ("name") == key)
            return e->getStringAttribute ("val");
    return {};
}

inline juce::StringPairArray appEnvironment (const TempHome& home, const juce::String& display)
{
    juce::StringPairArray env;
    env.set ("HOME", home.getHome().getFullPathName());
    env.set ("XDG_CONFIG_HOME", home.getConfig().getFullPathName());
    env.set ("DISPLAY", display);
    // Keep the app off any JACK server a developer may be running.
    env.set ("JACK_NO_START_SERVER", "1");
    env.set ("JACK_DEFAULT_SERVER", "corvane-no-server-" + juce::String (getpid()));
    // An editor must not ask the network for updates in a test.
    env.set ("OSTREL_NO_UPDATE_CHECK", "1");
    return env;
}
} // namespace corvane::test
