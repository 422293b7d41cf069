/*
 * Prepares ever smaller copies of the maker's logo for paintLogo to choose from. logoMipChain
 * starts with the logo itself and feeds the last image back into halveImage until the limits stop
 * it. The result is built once and shared by later calls.
 */
#include "editor/desk/DeskHeader.h"

#include "editor/desk/DeskHeaderTuning.h"
#include "editor/MakerLogo.h"

namespace corvane::desk
{
using namespace deskheader;

// Averages blocks of 2 by 2 pixels. Odd sizes round up, so 5 becomes 3, and the places beyond the
// edge count as transparent because the divisor stays 4. PixelARGB holds premultiplied colour, so
// transparent pixels add no tint to the average.
juce::Image halveImage (const juce::Image& source)
{
    const auto image = source.convertedToFormat (juce::Image::ARGB);
    const int w = (image.getWidth() + 1) / 2, h = (image.getHeight() + 1) / 2;
    juce::Image half (juce::Image::ARGB, std::max (1, w), std::max (1, h), true, juce::SoftwareImageType());
    const juce::Image::BitmapData in (image, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (half, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            int sum[4] = { 0, 0, 0, 0 };

            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                {
                    const int sx = 2 * x + dx, sy = 2 * y + dy;

                    if (sx >= image.getWidth() || sy >= image.getHeight())
                        continue;

                    const auto* p = reinterpret_cast<const juce::PixelARGB*> (in.getPixelPointer (sx, sy));
                    sum[0] += p->getAlpha();
                    sum[1] += p->getRed();
                    sum[2] += p->getGreen();
                    sum[3] += p->getBlue();
                }

            auto* q = reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x, y));
            // Adding 2 before the shift rounds to nearest: a sum of 6 gives 2, and the largest,
            // 1020, gives 255, so the cast cannot overflow.
            q->setARGB (static_cast<juce::uint8> ((sum[0] + 2) >> 2), static_cast<juce::uint8> ((sum[1] + 2) >> 2),
                        static_cast<juce::uint8> ((sum[2] + 2) >> 2), static_cast<juce::uint8> ((sum[3] + 2) >> 2));
        }

    return half;
}

// The list is empty when there is no logo, so callers must test for that before indexing.
const std::vector<juce::Image>& logoMipChain()
{
    static const std::vector<juce::Image> chain = [] {
        std::vector<juce::Image> levels;
        const auto& logo = makerLogoImage();

        if (logo.isNull())
            return levels;

        levels.push_back (logo);

        // A logo 64 pixels high gives 64, 32, 16, 8, 4 and 2, where the height test ends the loop.
        while (static_cast<int> (levels.size()) < maxLogoLevels && levels.back().getHeight() >= 4)
            levels.push_back (halveImage (levels.back()));

        return levels;
    }();
    return chain;
}
} // namespace corvane::desk
