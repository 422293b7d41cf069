#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace artgen
{
struct DecodedImage
{
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;
};

// PNG: 8-bit RGBA, fixed compression, no time stamp. JPEG: baseline, fixed quality.
bool writePng (const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
bool writeJpeg (const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, int quality);

// Read back for the generator's own checks; channels tells whether a PNG kept its alpha.
bool readPng (const std::string& path, DecodedImage& out);
bool readJpeg (const std::string& path, DecodedImage& out);
} // namespace artgen
