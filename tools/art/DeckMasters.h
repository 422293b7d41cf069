#pragma once

// The desk decks: the whole scene, its pressed states and lights, and the deck contract.

#include "BundleFiles.h"
#include "JsonText.h"

namespace artgen
{
// Render the deck's masters into the bundle; each gives the bundle's contract.
Json makeBusDeck (Bundle& b);
Json makeChannelDeck (Bundle& b);
} // namespace artgen
