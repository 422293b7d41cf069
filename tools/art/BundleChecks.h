#pragma once

// Checks of what was written: sizes, alpha, both scales of every stem, contracts that read
// back as written and name only images that exist, deck means that match.

#include "BundleFiles.h"

#include <cstddef>

namespace artgen
{
void checkBundle (const Bundle& b, size_t expectedEntries, int extraFonts);
} // namespace artgen
