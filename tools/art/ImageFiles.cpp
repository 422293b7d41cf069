/*
 * Saves RGBA pixel buffers as PNG or JPEG and decodes such files back into a DecodedImage. Each
 * function opens the file, builds the codec's state, passes rows one at a time and tears the state
 * down; no state is kept between calls. Pixels lie row by row from the top without padding, so row
 * y starts at y * width * channels. Success is the bool result, and a file that can't be opened
 * gives false before any codec state exists.
 */
#include "ImageFiles.h"

#include <png.h>

#include <cstdio>
#include <jpeglib.h>
#include <memory>

namespace artgen
{
namespace
{
// Closes the file on each return path, including the early ones. unique_ptr skips its deleter for
// null, so a failed fopen never reaches fclose. The result of fclose is lost here, which is why
// both writers flush and test that first.
struct FileCloser
{
    void operator() (FILE* f) const { std::fclose (f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;
} // namespace

// rgba must hold width * height * 4 bytes; the size isn't checked here.
bool writePng (const std::string& path, int width, int height, const std::vector<uint8_t>& rgba)
{
    FilePtr file (std::fopen (path.c_str(), "wb"));
    if (file == nullptr)
        return false;

    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // If the first allocation fails, info stays null as well, so the single test below covers
    // both.
    png_infop info = png != nullptr ? png_create_info_struct (png) : nullptr;
    if (info == nullptr)
    {
        png_destroy_write_struct (&png, nullptr);
        return false;
    }

    // libpng reports errors by jumping back to this point, so it has to be set before the I/O and
    // header calls. The jump lands in the branch that frees both structs and returns false.
    if (setjmp (png_jmpbuf (png)))
    {
        png_destroy_write_struct (&png, &info);
        return false;
    }

    png_init_io (png, file.get());
    png_set_compression_level (png, 6);
    png_set_IHDR (png, info, static_cast<png_uint_32> (width), static_cast<png_uint_32> (height), 8,
                  PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);

    for (int y = 0; y < height; ++y)
        png_write_row (png, rgba.data() + static_cast<size_t> (y) * static_cast<size_t> (width) * 4);

    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    // Buffered bytes may reach the disk only now, so a full disk can show up here after libpng has
    // finished without error.
    return std::fflush (file.get()) == 0;
}

// Takes the same four-byte pixels as writePng but drops alpha without blending: a transparent
// pixel is written with its stored colour.
bool writeJpeg (const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, int quality)
{
    FilePtr file (std::fopen (path.c_str(), "wb"));
    if (file == nullptr)
        return false;

    jpeg_compress_struct cinfo {};
    jpeg_error_mgr jerr {};
    cinfo.err = jpeg_std_error (&jerr);
    jpeg_create_compress (&cinfo);
    jpeg_stdio_dest (&cinfo, file.get());
    cinfo.image_width = static_cast<JDIMENSION> (width);
    cinfo.image_height = static_cast<JDIMENSION> (height);
    // Input layout must be set before jpeg_set_defaults, which derives its settings from the
    // colour space; quality and DCT method come after it, or the defaults would replace them.
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults (&cinfo);
    jpeg_set_quality (&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_compress (&cinfo, TRUE);

    std::vector<uint8_t> row (static_cast<size_t> (width) * 3);
    // jpeg_write_scanlines advances next_scanline, and that alone moves the loop on.
    while (cinfo.next_scanline < cinfo.image_height)
    {
        const uint8_t* src = rgba.data() + static_cast<size_t> (cinfo.next_scanline) * static_cast<size_t> (width) * 4;
        // Packs four bytes into three: pixel 2 copies bytes 8 to 10 of the source to bytes 6 to 8
        // of the row and skips byte 11.
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                row[static_cast<size_t> (x * 3 + c)] = src[x * 4 + c];
        JSAMPROW rows[] = { row.data() };
        jpeg_write_scanlines (&cinfo, rows, 1);
    }

    jpeg_finish_compress (&cinfo);
    jpeg_destroy_compress (&cinfo);
    return std::fflush (file.get()) == 0;
}

bool readPng (const std::string& path, DecodedImage& out)
{
    FilePtr file (std::fopen (path.c_str(), "rb"));
    if (file == nullptr)
        return false;

    png_structp png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct (png) : nullptr;
    if (info == nullptr)
    {
        png_destroy_read_struct (&png, nullptr, nullptr);
        return false;
    }

    if (setjmp (png_jmpbuf (png)))
    {
        png_destroy_read_struct (&png, &info, nullptr);
        return false;
    }

    png_init_io (png, file.get());
    png_read_info (png, info);
    // No conversions are requested, so channels is what the file stores, 4 for RGBA and 3 for RGB.
    out.width = static_cast<int> (png_get_image_width (png, info));
    out.height = static_cast<int> (png_get_image_height (png, info));
    out.channels = png_get_channels (png, info);
    // Read now because the info struct is gone by the time the result is returned.
    const bool eightBit = png_get_bit_depth (png, info) == 8;
    out.pixels.assign (static_cast<size_t> (out.width) * static_cast<size_t> (out.height) * static_cast<size_t> (out.channels), 0);

    for (int y = 0; y < out.height; ++y)
        png_read_row (png, out.pixels.data() + static_cast<size_t> (y) * static_cast<size_t> (out.width * out.channels), nullptr);

    png_read_end (png, nullptr);
    png_destroy_read_struct (&png, &info, nullptr);
    return eightBit;
}

bool readJpeg (const std::string& path, DecodedImage& out)
{
    FilePtr file (std::fopen (path.c_str(), "rb"));
    if (file == nullptr)
        return false;

    jpeg_decompress_struct cinfo {};
    jpeg_error_mgr jerr {};
    cinfo.err = jpeg_std_error (&jerr);
    jpeg_create_decompress (&cinfo);
    jpeg_stdio_src (&cinfo, file.get());
    jpeg_read_header (&cinfo, TRUE);
    // Has to sit between reading the header, which picks a default output space, and starting the
    // decoder, which fixes it. The output sizes below are valid only after that start.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress (&cinfo);
    out.width = static_cast<int> (cinfo.output_width);
    out.height = static_cast<int> (cinfo.output_height);
    out.channels = 3;
    out.pixels.assign (static_cast<size_t> (out.width) * static_cast<size_t> (out.height) * 3, 0);

    while (cinfo.output_scanline < cinfo.output_height)
    {
        // Points straight into the output buffer, so each row is decoded in place; the read call
        // advances output_scanline.
        JSAMPROW rows[] = { out.pixels.data() + static_cast<size_t> (cinfo.output_scanline) * static_cast<size_t> (out.width) * 3 };
        jpeg_read_scanlines (&cinfo, rows, 1);
    }

    jpeg_finish_decompress (&cinfo);
    jpeg_destroy_decompress (&cinfo);
    return true;
}
} // namespace artgen
