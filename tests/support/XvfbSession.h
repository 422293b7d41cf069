#pragma once

#include "support/ChildProcessRunner.h"

namespace corvane::test
{
// A private Xvfb server on a free display number, stopped with the object.
class XvfbSession
{
public:
    explicit XvfbSession (int width = 1600, int height = 1000);
    ~XvfbSession();

    bool isReady() const noexcept { return ready; }
    juce::String getDisplayName() const { return displayName; }

private:
    ChildProcessRunner server;
    juce::String displayName;
    bool ready = false;
};
} // namespace corvane::test
