#pragma once

#include <juce_graphics/juce_graphics.h>

namespace corvane
{
// File name of the maker's logo in the "corvanebus" art bundle: an RGBA PNG of about
// 394 x 96 pixels, the mark and name on a transparent ground.
inline constexpr const char* makerLogoFile = "maker_logo.png";

// The maker's logo, decoded once per process on the first call (from any thread); a null
// image when the bundle holds none or it does not decode.
const juce::Image& makerLogoImage();

// Decodes image bytes with the first of the framework's formats that understands them,
// as a software image; null when none does.
juce::Image decodeSoftwareImage (const void* data, size_t size);
} // namespace corvane
