#pragma once

#include <juce_core/juce_core.h>

namespace corvane::test
{
// Points HOME, XDG_CONFIG_HOME and APPDATA at a fresh temporary folder for the
// lifetime of the object and puts the old values back afterwards.
class TempHome
{
public:
    TempHome();
    ~TempHome();

    juce::File getHome() const { return home; }
    juce::File getConfig() const { return home.getChildFile (".config"); }

private:
    juce::File home;
    juce::StringPairArray saved;
    juce::StringArray unset;
};
} // namespace corvane::test
