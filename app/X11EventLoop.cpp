#include "app/X11EventLoop.h"

// The framework's X11 window-system headers (its Xlib symbol table, display and lock)
// are declared only on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <memory>

namespace juce
{
// The framework's own step of its Linux dispatch loop (juce_linux_Messaging.cpp): runs the
// callbacks of every ready descriptor once, or waits in poll() until one is ready.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace corvane::app
{
bool dispatchEventsXlibHolds()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;

    if (display == nullptr)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    int queued = 0, socket = -1;

    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // Requests still in Xlib's buffer (a paint's image) reach the server now rather
        // than at the next event.
        x->xFlush (display);
        queued = x->xEventsQueued (display, QueuedAlready);
        socket = x->xConnectionNumber (display);
    }

    if (queued <= 0)
        return false;

    // The framework's handler for the display's socket reads until Xlib holds nothing.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (socket);
    return true;
}

void runMessageLoop()
{
    auto* messages = juce::MessageManager::getInstance();

    while (! messages->hasStopMessageBeenSent())
    {
        // The framework's step sleeps only when nothing was ready at its start; with Xlib's
        // queue emptied here, nothing can be left waiting behind that sleep.
        dispatchEventsXlibHolds();

        if (! juce::dispatchNextMessageOnSystemQueue (false))
            juce::Thread::sleep (1);
    }

    messages->runDispatchLoop();
}

int runApplication()
{
    juce::ScopedJuceInitialiser_GUI libraryInitialiser;
    const std::unique_ptr<juce::JUCEApplicationBase> app (juce::JUCEApplicationBase::createInstance());

    if (app == nullptr)
        return 1;

    if (! app->initialiseApp())
        return app->shutdownApp();

    runMessageLoop();
    return app->shutdownApp();
}
} // namespace corvane::app
