/*
 * Draws pre-rendered images at device-pixel size and works out the scale to render them for.
 * displayScale gives that scale and drawImageCrisp divides it out again, so that one image pixel
 * lands on one device pixel. Rebake repaints its owner when its timer fires.
 */
#include "family/art/DrawBakedArt.h"

#include "family/art/Store.h"

namespace ostrel::family
{
void drawImageCrisp (juce::Graphics& g, const juce::Image& image, float scale, float x, float y)
{
    if (image.isNull())
        return;

    auto& context = g.getInternalContext();
    const float physical = context.getPhysicalPixelScaleFactor();
    const bool software = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context) != nullptr;
    const float largest = static_cast<float> (std::max (image.getWidth(), image.getHeight()));
    auto& store = art::Store::get();

    // The far edge may drift by less than a hundredth of a pixel: at scale 2, a 500-pixel image
    // needs a physical scale within 0.00004 of 2.
    if (software && scale > 0.0f && 0.01f * scale > std::abs (physical - scale) * largest)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.addTransform (juce::AffineTransform::scale (1.0f / scale));
        g.drawImageTransformed (store.nativeImage (g, image), juce::AffineTransform::translation (x, y));
        return;
    }

    if (g.getClipBounds().isEmpty())
        return;
    // The context still works in units here, so the device-pixel position is divided by scale too.
    g.drawImageTransformed (store.nativeImage (g, image),
                            juce::AffineTransform::scale (1.0f / scale).translated (x / scale, y / scale));
}

float displayScale (const juce::Component* component)
{
    float componentPart = 1.0f;
    if (component != nullptr)
        componentPart = juce::Component::getApproximateScaleFactorForComponent (component)
                        * juce::Desktop::getInstance().getGlobalScaleFactor();

    double displayPart = 1.0;
    if (component != nullptr && component->getPeer() != nullptr)
        displayPart = component->getPeer()->getPlatformScaleFactor();
    else if (const auto* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        displayPart = main->scale;

    return std::max (1.0f, static_cast<float> (displayPart) * componentPart);
}

namespace art
{
void Rebake::timerCallback()
{
    // Stopping first makes each start of the timer fire only once.
    stopTimer();
    lastChange = 0;
    owner.repaint();
}
} // namespace art
} // namespace ostrel::family
