#include "app/StandaloneApp.h"

#include <atomic>
#include <csignal>

namespace corvane::app
{
namespace
{
std::atomic<int> pendingSignal { 0 };

extern "C" void onTerminationSignal (int sig)
{
    pendingSignal.store (sig);
}

void installSignalHandlers()
{
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);

    // Started with nohup, the user asked to outlive the terminal: leave SIGHUP ignored.
    struct sigaction hangup = {};
    if (sigaction (SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler != SIG_IGN)
        sigaction (SIGHUP, &action, nullptr);
}
} // namespace

StandaloneApp::StandaloneApp() = default;

juce::PropertiesFile::Options StandaloneApp::settingsOptions()
{
    // The same file the framework's own standalone application uses on Linux.
    juce::PropertiesFile::Options options;
    options.applicationName = JucePlugin_Name;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "~/.config";
    return options;
}

bool StandaloneApp::hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().displays.size() > 0;
}

const juce::String StandaloneApp::getApplicationName() { return JucePlugin_Name; }
const juce::String StandaloneApp::getApplicationVersion() { return JucePlugin_VersionString; }

void StandaloneApp::initialise (const juce::String&)
{
    installSignalHandlers();
    startTimer (20);

    settings = std::make_unique<StandaloneSettings> (settingsOptions().getDefaultFile());

    if (hasDisplay())
    {
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings.get(), false);
        mainWindow->setVisible (true);
    }
    else
    {
        headlessHolder = std::make_unique<juce::StandalonePluginHolder> (settings.get(), false);
    }
}

juce::StandalonePluginHolder* StandaloneApp::getPluginHolder() const noexcept
{
    if (mainWindow != nullptr)
        return mainWindow->pluginHolder.get();

    return headlessHolder.get();
}

void StandaloneApp::shutdown()
{
    stopTimer();
    mainWindow = nullptr;

    if (headlessHolder != nullptr)
    {
        headlessHolder->stopPlaying();
        headlessHolder = nullptr;
    }

    if (settings != nullptr)
        settings->saveIfNeeded();

    settings = nullptr;
}

void StandaloneApp::systemRequestedQuit()
{
    if (quitting)
        return;

    quitting = true;

    if (auto* holder = getPluginHolder())
        holder->savePluginState();

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, [] { quit(); });
        return;
    }

    quit();
}

void StandaloneApp::timerCallback()
{
    if (pendingSignal.exchange (0) != 0)
        systemRequestedQuit();
}
} // namespace corvane::app

JUCE_CREATE_APPLICATION_DEFINE (corvane::app::StandaloneApp)
