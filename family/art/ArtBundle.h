#pragma once

namespace ostrel::family::art
{
// One embedded bundle of named resources; the bytes are constant program data.
struct ArtBundle
{
    using Lookup = const char* (*) (const char* resourceName, int& size);

    const char* const* resourceNames = nullptr;
    const char* const* fileNames = nullptr;
    int count = 0;
    Lookup lookup = nullptr;
};

// Resource names follow file names: "." becomes "_", other characters that are not ASCII
// letters, digits or "_" are dropped ("Archivo-400.ttf" is "Archivo400_ttf").
namespace familyArtBundle
{
const char* findNamedResource (const char* resourceName, int& size);
ArtBundle bundle();
} // namespace familyArtBundle
namespace busArtBundle
{
const char* findNamedResource (const char* resourceName, int& size);
ArtBundle bundle();
} // namespace busArtBundle
namespace channelArtBundle
{
const char* findNamedResource (const char* resourceName, int& size);
ArtBundle bundle();
} // namespace channelArtBundle
namespace knobArtBundle
{
const char* findNamedResource (const char* resourceName, int& size);
ArtBundle bundle();
} // namespace knobArtBundle
} // namespace ostrel::family::art
