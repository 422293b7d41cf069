/*
 * Turns encoded image bytes into a software image, and keeps the embedded logo decoded that way
 * for the life of the process.
 */
#include "editor/MakerLogo.h"

#include "makerLogoData.h"

namespace corvane
{
juce::Image decodeSoftwareImage (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    // The stream reads the caller's bytes without copying them, so they must stay valid until
    // decoding ends.
    juce::MemoryInputStream stream (data, size, false);

    // Asks each default format in turn, rewinding the stream after every question.
    auto* format = juce::ImageFileFormat::findImageFormatForStream (stream);

    if (format == nullptr)
        return {};

    const auto image = format->decodeImage (stream);
    return image.isValid() ? juce::SoftwareImageType().convert (image) : juce::Image();
}

const juce::Image& makerLogoImage()
{
    // The language runs this initialiser once even when threads race; a null result is kept too,
    // not retried.
    static const juce::Image logo = decodeSoftwareImage (makerLogoData::maker_logo_png,
                                                         static_cast<size_t> (makerLogoData::maker_logo_pngSize));
    return logo;
}
} // namespace corvane
