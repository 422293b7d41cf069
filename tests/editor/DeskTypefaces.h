#pragma once

#include "family/art/ArtBundle.h"
#include "family/art/Store.h"
#include "ui-toolkit/GlassFonts.h"

namespace editor_test
{
// The editor draws desk text in the family's Archivo faces; a test that measures text
// must use the faces the user sees. Restores the fallback afterwards when it was in use.
struct DeskTypefaces
{
    DeskTypefaces()
    {
        auto& store = ostrel::family::art::Store::get();
        store.registerBundle ("family", ostrel::family::art::familyArtBundle::bundle());
        const auto regular = store.font (12.0f, false), bold = store.font (12.0f, true);
        if (regular.getTypefaceName().containsIgnoreCase ("Archivo"))
            moskin7::glass::registerGlassTypefaces (regular.getTypefacePtr(), bold.getTypefacePtr());
    }

    ~DeskTypefaces()
    {
        if (! wasRegistered)
            moskin7::glass::registerGlassTypefaces (nullptr, nullptr);
    }

    DeskTypefaces (const DeskTypefaces&) = delete;
    DeskTypefaces& operator= (const DeskTypefaces&) = delete;

    const bool wasRegistered = moskin7::glass::glassFont (12.0f, false).getTypefaceName().containsIgnoreCase ("Archivo");
};
} // namespace editor_test
