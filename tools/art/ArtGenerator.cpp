// Renders the four art bundles (masters at 2.0 and 3.6 times design size, contracts) and
// the maker's logo into an output folder, then checks what it wrote. Usage: corvane_artgen <output folder>

#include "BundleChecks.h"
#include "BundleFiles.h"
#include "DeckMasters.h"
#include "KnobMasters.h"
#include "MakerLogo.h"
#include "PartMasters.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace artgen
{
namespace
{
// Each image name in the contract is a stem: "lamp_body" stands for lamp_body_x2.png and
// lamp_body_x36.png. checkBundle looks for both, so a stem and the file name built further down
// must change together.
void makeFamily (Bundle& b)
{
    const KnobDef knobs[4] = {
        { 48, 61, { { 144, 8, 49, 49 }, { 259, 8, 84, 85 } }, true, true, { 24, 26, 30 }, true },
        { 60, 61, { { 180, 8, 57, 58 }, { 324, 8, 99, 100 } }, true, true, { 24, 26, 30 }, true },
        { 72, 73, { { 216, 9, 65, 65 }, { 389, 9, 114, 114 } }, true, true, { 24, 27, 30 }, true },
        { 84, 91, { { 252, 10, 71, 70 }, { 454, 10, 124, 126 } }, true, true, { 24, 27, 30 }, true },
    };

    Json contract = Json::obj();
    // set returns a reference to the stored child, which is filled in place. Each child is
    // finished before the next is set on the contract, so no reference is used after the contract
    // has grown.
    Json& knobsJson = contract.set ("knobs", Json::obj());
    for (const auto& k : knobs)
        knobsJson.set (std::to_string (k.px), makeKnob (b, k));

    Json& lamp = contract.set ("lamp", Json::obj());
    lamp.set ("size", intArray ({ 20, 20 }));
    lamp.set ("centre", intArray ({ 10, 10 }));
    lamp.set ("r", Json::literal ("3.6"));
    lamp.set ("body", Json::str ("lamp_body"));
    lamp.set ("light", Json::str ("lamp_light"));

    Json& headkey = contract.set ("headkey", Json::obj());
    headkey.set ("size", intArray ({ 204, 27 }));
    headkey.set ("cell", intArray ({ 2, 2, 200, 23 }));
    headkey.set ("edge", Json::literal ("1.1"));
    headkey.set ("ends", intArray ({ 16, 16 }));
    headkey.set ("body", Json::str ("headkey_body"));
    headkey.set ("hover", Json::str ("headkey_hover"));

    const int lampSizes[2] = { 40, 73 };
    const int keySizes[2][2] = { { 408, 54 }, { 736, 98 } };
    for (int s = 0; s < 2; ++s)
    {
        for (int light = 0; light < 2; ++light)
        {
            // The scale comes from the pixel size, not from a fixed 3.6, so the drawing fills the
            // image exactly: 73 pixels over 20 design units is 3.65.
            Canvas c (lampSizes[s], lampSizes[s], lampSizes[s] / 20.0, lampSizes[s] / 20.0);
            renderLamp (c, light == 1);
            savePng (b, std::string (light ? "lamp_light_" : "lamp_body_") + scaleWords[s] + ".png", c);
        }
        for (int hover = 0; hover < 2; ++hover)
        {
            // Width and height get their own scale, since 736 / 204 is about 3.61 and 98 / 27
            // about 3.63.
            Canvas c (keySizes[s][0], keySizes[s][1], keySizes[s][0] / 204.0, keySizes[s][1] / 27.0);
            renderHeadKey (c, hover == 1);
            savePng (b, std::string (hover ? "headkey_hover_" : "headkey_body_") + scaleWords[s] + ".png", c);
        }
    }
    saveText (b, "contract.json", contract.write());
}

void makeKnobs (Bundle& b)
{
    const KnobDef knobs[3] = {
        { 58, 61, { { 174, 8, 56, 57 }, { 313, 8, 96, 98 } }, false, false, { 0, 0, 0 }, false },
        { 76, 73, { { 228, 9, 68, 68 }, { 410, 9, 119, 120 } }, false, false, { 0, 0, 0 }, false },
        { 92, 91, { { 276, 10, 76, 74 }, { 497, 10, 134, 136 } }, false, false, { 0, 0, 0 }, false },
    };
    Json contract = Json::obj();
    Json& knobsJson = contract.set ("knobs", Json::obj());
    for (const auto& k : knobs)
        knobsJson.set (std::to_string (k.px), makeKnob (b, k));
    saveText (b, "contract.json", contract.write());
}

void makeBus (Bundle& b)
{
    // makeBusDeck saves the deck's images into the bundle while it builds the contract, and only
    // the returned JSON is left to write.
    saveText (b, "contract.json", makeBusDeck (b).write());

    // The fader has a description of its own. checkBundle follows names only in contract.json, so
    // fader.json itself just counts as one entry.
    Json fader = Json::obj();
    fader.set ("size", intArray ({ 48, 64 }));
    fader.set ("idle", Json::str ("fader_idle"));
    fader.set ("lit", Json::str ("fader_lit"));
    saveText (b, "fader.json", fader.write());

    // 48 by 64 at 3.6 is 172.8 by 230.4, rounded here to whole pixels.
    const int sizes[2][2] = { { 96, 128 }, { 173, 230 } };
    for (int s = 0; s < 2; ++s)
        for (int lit = 0; lit < 2; ++lit)
        {
            Canvas c (sizes[s][0], sizes[s][1], sizes[s][0] / 48.0, sizes[s][1] / 64.0);
            renderFader (c, lit == 1);
            savePng (b, std::string (lit ? "fader_lit_" : "fader_idle_") + scaleWords[s] + ".png", c);
        }
}

void makeChannel (Bundle& b) { saveText (b, "contract.json", makeChannelDeck (b).write()); }

// The maker's logo is an image of its own, beside the bundles, at one size: the desk header
// resamples it.
void makeMakerLogo (const std::string& root)
{
    Canvas logo (makerLogoWidth, makerLogoHeight, 1.0, 1.0);
    renderMakerLogo (logo);
    saveLonePng (root + "/" + makerLogoFile, logo);
}

// A folder that already exists counts as success, so the tool can run again over earlier output.
// errno is read only after mkdir has failed, when it is meaningful. mkdir makes one level, so the
// parent must exist.
bool makeFolder (const std::string& path) { return ::mkdir (path.c_str(), 0755) == 0 || errno == EEXIST; }
} // namespace
} // namespace artgen

// Returns 2 for wrong usage, 1 if anything was reported as failed and 0 otherwise. After the
// folders exist, a failure does not stop the run, so one run can report several problems.
int main (int argc, char** argv)
{
    using namespace artgen;
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }

    const std::string root = argv[1];
    // The calls below pick bundles by index, so this order must match them. The two empty members
    // are the file lists that the save functions fill.
    Bundle bundles[4] = { { "family", root + "/family", {}, {} },
                          { "corvanebus", root + "/corvanebus", {}, {} },
                          { "corvanechannel", root + "/corvanechannel", {}, {} },
                          { "corvaneknobs", root + "/corvaneknobs", {}, {} } };
    // The root comes first because the bundle folders are made inside it.
    if (! makeFolder (root))
        fail ("cannot create " + root);
    for (auto& b : bundles)
        if (! makeFolder (b.folder))
            fail ("cannot create " + b.folder);
    if (anyFailed())
        return 1;

    makeFamily (bundles[0]);
    makeBus (bundles[1]);
    makeChannel (bundles[2]);
    makeKnobs (bundles[3]);
    makeMakerLogo (root);

    // Checks run after rendering because they compare the files on disk with the lists gathered
    // while saving. The last argument adds entries that no save function recorded, here two.
    checkBundle (bundles[0], 51, 2);
    // The deck has 17 keys, each with a pressed and a light image at two scales, which makes 68.
    // Two deck images, four fader images and two JSON files bring it to 76, so a new key adds
    // four.
    checkBundle (bundles[1], 76, 0);
    // Two keys give eight images; with two decks and the contract that is 11.
    checkBundle (bundles[2], 11, 0);
    checkBundle (bundles[3], 19, 0);
    return anyFailed() ? 1 : 0;
}
