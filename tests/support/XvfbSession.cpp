#include "support/XvfbSession.h"

#include <csignal>

namespace corvane::test
{
XvfbSession::XvfbSession (int width, int height)
{
    const auto screen = juce::String (width) + "x" + juce::String (height) + "x24";

    for (int attempt = 0; attempt < 20 && ! ready; ++attempt)
    {
        const int number = 200 + juce::Random::getSystemRandom().nextInt (700);

        if (juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists())
            continue;

        const auto name = ":" + juce::String (number);

        if (! server.start ({ "Xvfb", name, "-screen", "0", screen, "-nolisten", "tcp", "-noreset" }))
            return;

        // The server is ready once its socket exists and the display's lock file names it:
        // tests that start servers at the same moment may pick the same number, and the
        // loser must not take the winner's socket for its own.
        const juce::File socket ("/tmp/.X11-unix/X" + juce::String (number));
        const juce::File lock ("/tmp/.X" + juce::String (number) + "-lock");

        for (int i = 0; i < 200 && server.isRunning(); ++i)
        {
            if (socket.exists() && lock.loadFileAsString().trim().getIntValue() == (int) server.getPid())
            {
                ready = true;
                displayName = name;
                break;
            }

            juce::Thread::sleep (25);
        }

        if (! ready)
            server.kill();
    }
}

XvfbSession::~XvfbSession()
{
    server.sendSignal (SIGTERM);

    if (server.waitForExit (3000) < 0)
        server.kill();
}
} // namespace corvane::test
