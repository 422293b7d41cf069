/*
 * Points the home and configuration variables at a fresh temporary folder while the object lives,
 * then restores the environment and deletes the folder.
 */
#include "support/TempHome.h"

#include <cstdlib>

namespace corvane::test
{
namespace
{
const char* const variables[] = { "HOME", "XDG_CONFIG_HOME", "APPDATA" };
}

TempHome::TempHome()
{
    home = juce::File::createTempFile ("corvane-home");
    home.createDirectory();
    home.getChildFile (".config").createDirectory();

    for (auto* name : variables)
    {
        // A variable that was not set is kept apart from one set to empty, so the destructor can
        // unset it again.
        if (const char* value = std::getenv (name))
            saved.set (name, juce::String::fromUTF8 (value));
        else
            unset.add (name);
    }

    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", getConfig().getFullPathName().toRawUTF8(), 1);
    unsetenv ("APPDATA");
}

TempHome::~TempHome()
{
    for (auto& key : saved.getAllKeys())
        setenv (key.toRawUTF8(), saved[key].toRawUTF8(), 1);

    for (auto& key : unset)
        unsetenv (key.toRawUTF8());

    home.deleteRecursively();
}
} // namespace corvane::test
