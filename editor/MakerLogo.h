#pragma once

#include <juce_graphics/juce_graphics.h>

namespace corvane
{
// The maker's logo, decoded once per process on the first call (from any thread) from its
// own embedded PNG (about 394 x 96 pixels, RGBA: the mark and name on a transparent
// ground); a null image when it does not decode.
const juce::Image& makerLogoImage();

// Decodes image bytes with the first of the framework's formats that understands them,
// as a software image; null when none does.
juce::Image decodeSoftwareImage (const void* data, size_t size);
} // namespace corvane
