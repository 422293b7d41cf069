#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "app/OnScreenKeeper.h"
#include "app/QuitSignals.h"
#include "app/StandaloneSettings.h"

namespace corvane::app
{
// The standalone application: the framework's window around its one plug-in holder
// when a display exists, otherwise the holder alone with no window. SIGINT, SIGTERM and
// SIGHUP (the terminal closed) quit through the message loop so the processor state is
// saved.
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp();

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    // The one holder, whether the window owns it or the application does.
    juce::StandalonePluginHolder* getPluginHolder() const noexcept;
    juce::StandaloneFilterWindow* getMainWindow() const noexcept { return mainWindow.get(); }

    static juce::PropertiesFile::Options settingsOptions();
    static bool hasDisplay();

private:
    std::unique_ptr<QuitSignals> quitSignals;
    // Outlives the window and the holder, which keep a pointer to it.
    std::unique_ptr<StandaloneSettings> settings;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    // Goes before the window it watches.
    std::unique_ptr<OnScreenKeeper> onScreenKeeper;
    std::unique_ptr<juce::StandalonePluginHolder> headlessHolder;
    bool quitting = false;
};
} // namespace corvane::app
