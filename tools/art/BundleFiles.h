#pragma once

// Output bookkeeping: every file written, per bundle, for the checks at the end.

#include "Raster.h"

#include <set>
#include <string>
#include <vector>

namespace artgen
{
// File names of the two master scales, index 0 at 2.0 and index 1 at 3.6 times design size.
inline const char* const scaleWords[2] = { "x2", "x36" };

struct Written
{
    std::string file;
    int width = 0, height = 0;
    bool jpeg = false;
};

struct Bundle
{
    std::string name;
    std::string folder;
    std::vector<Written> files;
    std::set<std::string> extraFiles; // non-image files
};

// Reports the problem on stderr; the run then fails.
void fail (const std::string& what);
bool anyFailed();

void savePng (Bundle& b, const std::string& file, const Canvas& c);
void saveJpeg (Bundle& b, const std::string& file, const Canvas& c);
void saveText (Bundle& b, const std::string& file, const std::string& text);
// A PNG of its own outside every bundle, at one scale (the maker's logo); read back to
// check its size and alpha.
void saveLonePng (const std::string& path, const Canvas& c);
} // namespace artgen
