#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace moskin7::ui
{
// What an editor's window offered and which renderer was chosen, once per editor.
struct RendererChoice
{
    juce::String availableEngines;
    juce::String currentEngine;
    int engineIndex = -1;
    bool nativeRequested = false;
    bool nativeApplied = false;
    bool done = false;
};

// The rendering engines of a window peer, as the choice sees them.
class RenderingEngines
{
public:
    virtual ~RenderingEngines() = default;
    virtual juce::StringArray getAvailable() = 0;
    virtual int getCurrent() = 0;
    virtual void setCurrent (int index) = 0;
};

// True when the choice was made by this call; false when it was made before or the
// editor has no window peer yet.
bool chooseRenderer (RendererChoice& choice, juce::Component& editor);

// The same on any engine list; null engines means no peer yet.
bool chooseRenderer (RendererChoice& choice, RenderingEngines* engines);

// An environment variable as a decimal integer (optional sign, leading digits); unset,
// empty, non-numeric or invalid UTF-8 text reads as 0.
int environmentInteger (const char* name);
} // namespace moskin7::ui
