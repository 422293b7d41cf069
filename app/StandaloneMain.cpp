#include "app/X11EventLoop.h"

#include <juce_events/juce_events.h>

// The application's entry point (the framework's standalone entry point is switched off),
// alone in its file so that executables with their own main never link it.
juce::JUCEApplicationBase* juce_CreateApplication();

namespace juce
{
// The command line the framework's application reads (defined in its core module).
extern const char* const* juce_argv;
extern int juce_argc;
} // namespace juce

extern "C" int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    juce::juce_argc = argc;
    juce::juce_argv = argv;
    return corvane::app::runApplication();
}
