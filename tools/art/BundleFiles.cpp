/*
 * Writes images and texts into a bundle's folder and records each one in the bundle, so that the
 * entry count and read-back checks have a list to work from. Failures are printed and remembered
 * in one flag for the whole process, which decides the exit code.
 */
#include "BundleFiles.h"

#include "ImageFiles.h"

#include <cstdio>
#include <fstream>

namespace artgen
{
namespace
{
// Set by fail and never cleared, so one problem in any bundle fails the run.
bool failed = false;
} // namespace

void fail (const std::string& what)
{
    std::fprintf (stderr, "art generator: %s\n", what.c_str());
    failed = true;
}

bool anyFailed() { return failed; }

void savePng (Bundle& b, const std::string& file, const Canvas& c)
{
    if (! writePng (b.folder + "/" + file, c.width(), c.height(), c.toRgba8()))
        fail ("cannot write " + file);
    // Recorded even after a failed write, so the entry count still reflects what was attempted.
    b.files.push_back ({ file, c.width(), c.height(), false });
}

void saveJpeg (Bundle& b, const std::string& file, const Canvas& c)
{
    if (! writeJpeg (b.folder + "/" + file, c.width(), c.height(), c.toRgba8(), 93))
        fail ("cannot write " + file);
    b.files.push_back ({ file, c.width(), c.height(), true });
}

void saveLonePng (const std::string& path, const Canvas& c)
{
    if (! writePng (path, c.width(), c.height(), c.toRgba8()))
    {
        fail ("cannot write " + path);
        // Stops here so that an older file at the same path is not read back as if it were new.
        return;
    }

    DecodedImage img;
    if (! readPng (path, img) || img.width != c.width() || img.height != c.height() || img.channels != 4)
        fail (path + ": unreadable, wrong size or without alpha");
}

void saveText (Bundle& b, const std::string& file, const std::string& text)
{
    std::ofstream out (b.folder + "/" + file, std::ios::binary);
    out << text;
    if (! out)
        fail ("cannot write " + file);
    b.extraFiles.insert (file);
}
} // namespace artgen
