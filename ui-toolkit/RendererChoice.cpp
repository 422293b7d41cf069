/*
 * Picks the rendering engine for an editor's window once, from two environment variables and the
 * engine names that the window offers. The component overload wraps the window peer in an adapter
 * and passes it to the overload that works on an abstract engine list, which makes the choice and
 * records it. Without a peer the choice stays open, so the call can be repeated until a window
 * exists.
 */
#include "ui-toolkit/RendererChoice.h"

#include <cstdlib>
#include <cstring>

namespace moskin7::ui
{
namespace
{
const juce::String softwareEngine ("Software Renderer");
const juce::String direct2DEngine ("Direct2D");
const juce::String coreGraphicsEngine ("CoreGraphics Renderer");

// Holds only a reference, so it must not outlive the peer; chooseRenderer keeps it for a single
// call.
class PeerEngines final : public RenderingEngines
{
public:
    explicit PeerEngines (juce::ComponentPeer& p) : peer (p) {}

    juce::StringArray getAvailable() override { return peer.getAvailableRenderingEngines(); }
    int getCurrent() override { return peer.getCurrentRenderingEngine(); }
    void setCurrent (int index) override { peer.setCurrentRenderingEngine (index); }

private:
    juce::ComponentPeer& peer;
};
} // namespace

// Reads up to the first character that is not a digit: "-12abc" gives -12, and "abc" gives 0.
int environmentInteger (const char* name)
{
    const char* raw = std::getenv (name);

    if (raw == nullptr || ! juce::CharPointer_UTF8::isValidString (raw, static_cast<int> (std::strlen (raw))))
        return 0;

    const auto text = juce::String::fromUTF8 (raw);
    auto p = text.getCharPointer();
    bool negative = false;

    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');

    // Saturates rather than overflows; only zero against non-zero matters to callers.
    long long value = 0;

    while (*p >= '0' && *p <= '9')
    {
        // The limit keeps value * 10 + 9 well within long long, and the result within int.
        value = juce::jmin (value * 10 + static_cast<int> (p.getAndAdvance() - '0'), (long long) 0x7fffffff);
    }

    return static_cast<int> (negative ? -value : value);
}

bool chooseRenderer (RendererChoice& choice, RenderingEngines* engines)
{
    if (choice.done)
        return false;

    RendererChoice result;

    if (engines != nullptr)
    {
        const auto names = engines->getAvailable();
        result.availableEngines = names.joinIntoString (", ");

        const bool forceSoftware = environmentInteger ("MOSKIN7_FORCE_SOFTWARE_RENDERER") != 0;
        const bool enableNative = environmentInteger ("MOSKIN7_ENABLE_NATIVE_RENDERER") != 0;

        // Forcing software wins when both variables are set.
        if (forceSoftware)
        {
            result.nativeRequested = false;

            if (const int software = names.indexOf (softwareEngine); software >= 0)
                engines->setCurrent (software);
        }
        else if (enableNative)
        {
            result.nativeRequested = true;
            int native = names.indexOf (direct2DEngine);

            if (native < 0)
                native = names.indexOf (coreGraphicsEngine);

            // On Linux neither is offered: the peer keeps its software renderer.
            if (native >= 0)
            {
                engines->setCurrent (native);
                result.nativeApplied = true;
            }
        }
        else if (const int software = names.indexOf (softwareEngine); software >= 0)
        {
            engines->setCurrent (software);
        }

        // Asked back from the window instead of assumed, since a request may not have taken effect
        // or none may have been made.
        result.engineIndex = engines->getCurrent();
        result.currentEngine = juce::isPositiveAndBelow (result.engineIndex, names.size())
                                   ? names[result.engineIndex]
                                   : juce::String ("unknown");
    }

    // Stays false without engines, which lets a later call try again.
    result.done = engines != nullptr;
    choice = result;
    return result.done;
}

bool chooseRenderer (RendererChoice& choice, juce::Component& editor)
{
    if (choice.done)
        return false;

    if (auto* peer = editor.getPeer())
    {
        PeerEngines engines (*peer);
        return chooseRenderer (choice, &engines);
    }

    return chooseRenderer (choice, static_cast<RenderingEngines*> (nullptr));
}
} // namespace moskin7::ui
