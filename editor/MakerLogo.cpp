#include "editor/MakerLogo.h"

#include "family/art/ArtBundle.h"

#include <cstring>

namespace corvane
{
namespace
{
juce::Image loadLogo()
{
    const auto bundle = ostrel::family::art::busArtBundle::bundle();

    for (int i = 0; i < bundle.count; ++i)
    {
        if (std::strcmp (bundle.fileNames[i], makerLogoFile) != 0)
            continue;

        int size = 0;
        const char* data = bundle.lookup (bundle.resourceNames[i], size);
        return data != nullptr && size > 0 ? decodeSoftwareImage (data, static_cast<size_t> (size)) : juce::Image();
    }

    return {};
}
} // namespace

juce::Image decodeSoftwareImage (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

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
    static const juce::Image logo = loadLogo();
    return logo;
}
} // namespace corvane
