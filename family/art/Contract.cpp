/*
 * Turns contract JSON into a Contract and looks up crop rectangles in it. parseContract walks the
 * sections of the root object and hands knobs and regions to their own readers, which fill a local
 * value and then move it into a map. The small converters at the top take loosely typed values to
 * numbers, points and rectangles, and give zeros when an array is absent or too short, so a sparse
 * document still yields a usable result.
 */
#include "family/art/Contract.h"

#include <cmath>

namespace ostrel::family::art
{
namespace
{
// Numbers beyond the int range are held at its ends rather than converted out of range.
int clampedInt (double d)
{
    // NaN compares false with both limits and would pass through jlimit into an undefined cast.
    if (std::isnan (d))
        return 0;
    return static_cast<int> (juce::jlimit (-2147483648.0, 2147483647.0, d));
}

// Fractions are cut towards zero, so 47.9 gives 47; whole-number values skip the clamp and use the
// var's own conversion.
int toInt (const juce::var& v) { return v.isDouble() ? clampedInt (static_cast<double> (v)) : static_cast<int> (v); }

// The value passes through float before rounding, and ties go to the even neighbour: 2.5 gives 2,
// 3.5 gives 4, and 2.50000001 becomes 2.5f first and so also gives 2.
int rounded (const juce::var& v) { return clampedInt (std::nearbyint (static_cast<double> (static_cast<float> (static_cast<double> (v))))); }

float toFloat (const juce::var& v) { return static_cast<float> (static_cast<double> (v)); }

bool hasAtLeast (const juce::var& v, int n) { return v.isArray() && v.size() >= n; }

juce::Point<float> floatPair (const juce::var& v)
{
    return hasAtLeast (v, 2) ? juce::Point<float> { toFloat (v[0]), toFloat (v[1]) } : juce::Point<float>();
}

juce::Point<int> roundedPair (const juce::var& v)
{
    return hasAtLeast (v, 2) ? juce::Point<int> { rounded (v[0]), rounded (v[1]) } : juce::Point<int>();
}

juce::Rectangle<int> intRect (const juce::var& v)
{
    if (! hasAtLeast (v, 4))
        return {};
    // The order is x, y, width, height: [10, 20, 30, 40] ends at x 40 and y 60.
    return { toInt (v[0]), toInt (v[1]), toInt (v[2]), toInt (v[3]) };
}

juce::Rectangle<float> floatRect (const juce::var& v)
{
    if (! hasAtLeast (v, 4))
        return {};
    return { toFloat (v[0]), toFloat (v[1]), toFloat (v[2]), toFloat (v[3]) };
}

// Three channels, each clamped to a byte, fully opaque.
bool readMean (const juce::var& v, juce::Colour& out)
{
    // On false, out keeps its value, so callers that ignore the result keep the default colour
    // they had.
    if (! hasAtLeast (v, 3))
        return false;
    auto channel = [&] (int i) { return static_cast<juce::uint8> (juce::jlimit (0, 255, toInt (v[i]))); };
    out = juce::Colour (channel (0), channel (1), channel (2));
    return true;
}

// A value that is not an object, such as an absent section, makes no calls, so callers need no
// check of their own.
template <typename Fn>
void forEachMember (const juce::var& v, Fn&& fn)
{
    if (auto* object = v.getDynamicObject())
        for (const auto& property : object->getProperties())
            fn (property.name.toString(), property.value);
}

template <typename Fn>
void forEachItem (const juce::var& v, Fn&& fn)
{
    if (auto* array = v.getArray())
        for (const auto& item : *array)
            fn (item);
}

void readMaster (const juce::var& v, KnobMaster& m)
{
    m.size = toInt (v["size"]);
    const int cols = toInt (v["cols"]);
    // Absent, zero and negative counts become 1, which keeps columns at least 1.
    m.columns = cols < 2 ? 1 : cols;
    const auto cell = roundedPair (v["cell"]);
    m.cellWidth = cell.x;
    m.cellHeight = cell.y;
    // A malformed pair is stored as (0, 0) rather than skipped, so later positions keep the index
    // of their frame.
    forEachItem (v["at"], [&] (const juce::var& pair) { m.positions.push_back (roundedPair (pair)); });
}

void readKnobs (const juce::var& knobs, Contract& c)
{
    forEachMember (knobs, [&] (const juce::String&, const juce::var& k) {
        KnobSpec spec;
        spec.px = toInt (k["px"]);
        spec.frames = toInt (k["frames"]);
        spec.frame = toFloat (k["frame"]);
        spec.body = k["body"].toString();
        spec.cap = k["cap"].toString();
        spec.light = k["light"].toString();

        // The KnobSpec default of (0.5, 0.5) stands unless two numbers are given; the radius below
        // keeps 1/3 in the same way.
        if (hasAtLeast (k["centre"], 2))
            spec.centre = floatPair (k["centre"]);
        if (const float r = toFloat (k["radius"]); r > 0.0f)
            spec.radius = r;
        readMean (k["mean"], spec.mean);
        if (const auto& dim = k["dim"]; dim.isObject())
        {
            spec.dimBody = dim["body"].toString();
            spec.dimCap = dim["cap"].toString();
        }

        const auto& masters = k["masters"];
        // The order of these words fixes the index into spec.masters.
        const char* const words[2] = { "x2", "x36" };
        for (int s = 0; s < 2; ++s)
            if (auto* object = masters.getDynamicObject(); object != nullptr && object->hasProperty (words[s]))
                readMaster (masters[words[s]], spec.masters[s]);

        // The map key is px, not the member's name, so a later knob of the same px replaces the
        // earlier one. std::move only casts here, so px is still readable as the key.
        if (spec.px > 0 && spec.frames > 0)
            c.knobs[spec.px] = std::move (spec);
    });
}

void readRegion (const juce::var& v, Region& r)
{
    r.type = v["type"].toString();
    r.rect = intRect (v["rect"]);
    forEachItem (v["states"], [&] (const juce::var& s) { r.states.add (s.toString()); });
    forEachItem (v["lights"], [&] (const juce::var& l) { r.lights.push_back ({ l["file"].toString(), intRect (l["rect"]) }); });
    forEachItem (v["keys"], [&] (const juce::var& k) { r.keys.push_back (floatRect (k)); });
    // A single "key" goes after the rectangles from "keys". Testing for its presence avoids adding
    // an empty rectangle to regions without one.
    if (auto* object = v.getDynamicObject(); object != nullptr && object->hasProperty ("key"))
        r.keys.push_back (floatRect (v["key"]));
    forEachItem (v["seats"], [&] (const juce::var& s) { r.seats.push_back (toFloat (s)); });
    r.seatY = toFloat (v["seatY"]);
    r.cap = floatPair (v["cap"]);
    r.centre = floatPair (v["centre"]);
    r.radius = toFloat (v["r"]);
}
} // namespace

juce::Rectangle<int> Contract::crop (const juce::String& name, int scaleIndex) const
{
    const auto it = crops.find (name.toStdString());
    if (it == crops.end())
        return {};
    return scaleIndex == 0 ? it->second.first : it->second.second;
}

// Nothing is cleared first: a second call on the same contract would append to headerPits and
// merge into the maps.
void parseContract (const juce::String& text, Contract& c)
{
    juce::var root;
    if (juce::JSON::parse (text, root).failed())
        return;

    // Valid JSON whose root is an array or a plain value also leaves the contract untouched.
    auto* object = root.getDynamicObject();
    if (object == nullptr)
        return;

    readKnobs (root["knobs"], c);

    // Presence alone sets hasLamp, and the reads replace the defaults even for absent members:
    // without "r" the radius becomes 0, not 3.6.
    if (object->hasProperty ("lamp"))
    {
        const auto& lamp = root["lamp"];
        c.hasLamp = true;
        const auto size = roundedPair (lamp["size"]);
        c.lampSize[0] = size.x;
        c.lampSize[1] = size.y;
        c.lampCentre = floatPair (lamp["centre"]);
        c.lampRadius = toFloat (lamp["r"]);
        c.lampBody = lamp["body"].toString();
        c.lampLight = lamp["light"].toString();
    }

    if (const auto& key = root["headkey"]; key.isObject())
    {
        c.hasHeaderKey = true;
        const auto size = roundedPair (key["size"]);
        c.headerKeySize[0] = size.x;
        c.headerKeySize[1] = size.y;
        c.headerKeyCell = floatRect (key["cell"]);
        c.headerKeyEdge = toFloat (key["edge"]);
        // Both ends are replaced together or the default of 16 stays for both.
        if (hasAtLeast (key["ends"], 2))
        {
            c.headerKeyEnds[0] = toInt (key["ends"][0]);
            c.headerKeyEnds[1] = toInt (key["ends"][1]);
        }
        c.headerKeyBody = key["body"].toString();
        c.headerKeyHover = key["hover"].toString();
    }

    if (const auto& header = root["header"]; header.isObject())
    {
        c.hasHeader = true;
        c.headerHeight = toFloat (header["h"]);
        forEachItem (header["pits"], [&] (const juce::var& p) { c.headerPits.push_back (floatPair (p)); });
    }

    const auto frame = roundedPair (root["frame"]);
    c.frame[0] = frame.x;
    c.frame[1] = frame.y;
    c.deck = root["deck"].toString();
    // Without a listed mean the colour keeps alpha 0, which Store::renderDeck reads as a request
    // to measure it.
    readMean (root["mean"], c.mean);

    forEachMember (root["crops"], [&] (const juce::String& name, const juce::var& v) {
        // A crop listed at one scale only has an empty rectangle at the other.
        c.crops[name.toStdString()] = { intRect (v["x2"]), intRect (v["x36"]) };
    });

    forEachMember (root["regions"], [&] (const juce::String& name, const juce::var& v) {
        Region r;
        readRegion (v, r);
        c.regions[name.toStdString()] = std::move (r);
    });
}
} // namespace ostrel::family::art
