/*
 * Gives four sets of generated binary resources one common form, a name lookup and an ArtBundle,
 * so callers can treat them alike. The generated tables are pointed to and not copied.
 */
#include "family/art/ArtBundle.h"

#include "busArtData.h"
#include "channelArtData.h"
#include "familyArtData.h"
#include "knobArtData.h"

namespace ostrel::family::art
{
namespace
{
// The generated lookup hashes an empty name to 0 like any other; keep null and empty
// names out of it.
template <const char* (*generated) (const char*, int&)>
const char* lookUp (const char* resourceName, int& size)
{
    // Cleared first, so a rejected name leaves the caller with a size of 0 and not an old one.
    size = 0;
    if (resourceName == nullptr || *resourceName == 0)
        return nullptr;
    return generated (resourceName, size);
}
} // namespace

// The generated function is a template argument, so each findNamedResource() has the plain
// signature that ArtBundle::Lookup needs, with no captured state. The list size comes from the
// same generated namespace as both name tables.
#define OSTREL_ART_BUNDLE(bundleNamespace, dataNamespace)                            \
    namespace bundleNamespace                                                        \
    {                                                                                \
    const char* findNamedResource (const char* resourceName, int& size)              \
    {                                                                                \
        return lookUp<dataNamespace::getNamedResource> (resourceName, size);         \
    }                                                                                \
    ArtBundle bundle()                                                               \
    {                                                                                \
        return { dataNamespace::namedResourceList, dataNamespace::originalFilenames, \
                 dataNamespace::namedResourceListSize, &findNamedResource };         \
    }                                                                                \
    }

// Each line needs its data header included above and a matching namespace declared in ArtBundle.h.
OSTREL_ART_BUNDLE (familyArtBundle, familyArtData)
OSTREL_ART_BUNDLE (busArtBundle, busArtData)
OSTREL_ART_BUNDLE (channelArtBundle, channelArtData)
OSTREL_ART_BUNDLE (knobArtBundle, knobArtData)

#undef OSTREL_ART_BUNDLE
} // namespace ostrel::family::art
