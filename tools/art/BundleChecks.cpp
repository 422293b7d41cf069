/*
 * Reads a finished bundle back from disk and compares it with the list kept while it was written
 * and with its own contract. Images are checked first, which also collects the stems found at each
 * scale; the contract's names are then looked up in those sets. Knob frame counts and the deck's
 * mean colour are checked only where the contract has them. Problems go to fail, which marks the
 * run as failed but does not stop it, so later checks still run.
 */
#include "BundleChecks.h"

#include "ImageFiles.h"
#include "JsonText.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace artgen
{
namespace
{
std::string readAll (const std::string& path)
{
    // Binary mode keeps line ends untouched, which the exact comparison with the rewritten
    // contract needs. A file that cannot be opened gives an empty string.
    std::ifstream in (path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

void checkBundle (const Bundle& b, size_t expectedEntries, int extraFonts)
{
    // An image saved twice counts twice, but a text file saved twice counts once, because
    // extraFiles is a set.
    const size_t entries = b.files.size() + b.extraFiles.size() + static_cast<size_t> (extraFonts);
    if (entries != expectedEntries)
        fail (b.name + ": " + std::to_string (entries) + " entries, expected " + std::to_string (expectedEntries));

    std::set<std::string> stems[2];
    for (const auto& f : b.files)
    {
        DecodedImage img;
        const std::string path = b.folder + "/" + f.file;
        const bool ok = f.jpeg ? readJpeg (path, img) : readPng (path, img);
        if (! ok || img.width != f.width || img.height != f.height)
            fail (f.file + ": unreadable or wrong size");
        if (! f.jpeg && img.channels != 4)
            fail (f.file + ": PNG master without alpha");

        // The last underscore splits stem from scale: lamp_light_x36.png gives "lamp_light" and
        // "x36". Stems may therefore contain underscores themselves.
        const auto under = f.file.rfind ('_');
        const std::string scale = f.file.substr (under + 1, f.file.find ('.', under) - under - 1);
        stems[scale == "x2" ? 0 : 1].insert (f.file.substr (0, under));
        if (scale != "x2" && scale != "x36")
            fail (f.file + ": no scale word");
    }
    // Comparing the sets finds a stem missing on either side.
    if (stems[0] != stems[1])
        fail (b.name + ": some stem lacks one of its scales");

    const std::string text = readAll (b.folder + "/contract.json");
    Json parsed;
    // Parsing and writing again must give the same bytes, so a change to number or spacing style
    // in the writer has to suit the parser as well.
    if (! Json::parse (text, parsed) || parsed.write() != text)
        fail (b.name + ": contract does not read back as written");

    // Every stem the contract names exists at both scales.
    std::vector<std::string> named;
    // A std::function, because the lambda calls itself. Object members are visited under their own
    // key, array items under the key of their array, so the strings in "states" are collected; its
    // empty first entry is skipped. A new contract key that names images must be added to this
    // list to be checked.
    std::function<void (const Json&, const std::string&)> collect = [&] (const Json& j, const std::string& key) {
        if (j.kind == Json::Kind::string && ! j.text.empty() && (key == "body" || key == "cap" || key == "light" || key == "hover" || key == "deck" || key == "file" || key == "states"))
            named.push_back (j.text);
        for (const auto& m : j.members)
            collect (m.second, m.first);
        for (const auto& i : j.items)
            collect (i, key);
    };
    collect (parsed, "");
    for (const auto& n : named)
        if (stems[0].count (n) == 0 || stems[1].count (n) == 0)
            fail (b.name + ": contract names missing image " + n);

    if (const Json* knobs = parsed.find ("knobs"))
        for (const auto& k : knobs->members)
        {
            const int frames = static_cast<int> (k.second.find ("frames")->number());
            for (const char* s : scaleWords)
            {
                // Each knob needs an "at" list for both scales, with one position per frame.
                const Json* m = k.second.find ("masters")->find (s);
                if (static_cast<int> (m->find ("at")->items.size()) != frames)
                    fail (b.name + ": knob " + k.first + " lacks frame positions");
            }
        }

    if (const Json* mean = parsed.find ("mean"))
        for (const char* s : scaleWords)
        {
            DecodedImage deck;
            readJpeg (b.folder + "/deck_" + s + ".jpg", deck);
            double sum[3] = { 0, 0, 0 };
            // The decoded JPEG holds three bytes per pixel, hence the step of three here and the
            // division by three below.
            for (size_t i = 0; i < deck.pixels.size(); i += 3)
                for (int c = 0; c < 3; ++c)
                    sum[c] += deck.pixels[i + static_cast<size_t> (c)];
            for (int c = 0; c < 3; ++c)
            {
                const double m = sum[c] / (deck.pixels.size() / 3.0);
                // JPEG is lossy, so the mean may drift by up to 1.5 byte levels: against 28, a
                // mean of 29.4 passes and 29.6 fails.
                if (std::abs (m - mean->items[static_cast<size_t> (c)].number()) > 1.5)
                    fail (b.name + ": deck mean colour off the contract's");
            }
        }
}
} // namespace artgen
