/*
 * Runs the plug-in as a program of its own, in a window or headless. Both forms share one settings
 * object, which is created before them and released after them. A quit request saves the processor
 * state first, then closes modal components and ends the message loop, after which shutdown tears
 * everything down.
 */
#include "app/StandaloneApp.h"

namespace corvane::app
{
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
    quitSignals = std::make_unique<QuitSignals> ([this] { systemRequestedQuit(); });

    settings = std::make_unique<StandaloneSettings> (settingsOptions().getDefaultFile());

    if (hasDisplay())
    {
        // The false here and in the headless branch leaves ownership of the settings with this
        // class.
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings.get(), false);
        mainWindow->setVisible (true);
        onScreenKeeper = std::make_unique<OnScreenKeeper> (*mainWindow);
        onScreenKeeper->keepOnScreen();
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
    // Signal watching ends first, so its callback cannot reach a half-dismantled application.
    quitSignals = nullptr;
    onScreenKeeper = nullptr;
    mainWindow = nullptr;

    if (headlessHolder != nullptr)
    {
        headlessHolder->stopPlaying();
        headlessHolder = nullptr;
    }

    // Saving waits until the window and holder are gone, so values they set while closing are
    // written too.
    if (settings != nullptr)
        settings->saveIfNeeded();

    settings = nullptr;
}

void StandaloneApp::systemRequestedQuit()
{
    // A second signal or close request during the delay below must not save and quit again.
    if (quitting)
        return;

    quitting = true;

    if (auto* holder = getPluginHolder())
        holder->savePluginState();

    // Cancelled modal components are dismissed through the message loop, so when there were some
    // the loop runs for another 100 ms before quitting.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, [] { quit(); });
        return;
    }

    quit();
}

} // namespace corvane::app

JUCE_CREATE_APPLICATION_DEFINE (corvane::app::StandaloneApp)
