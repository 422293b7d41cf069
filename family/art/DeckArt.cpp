/*
 * Renders decks, deck patches and lamps at a requested pixel size from master images held at two
 * scales, and builds the cache keys and deferred jobs for those renders. Each render picks a
 * master scale, looks in a cache under the store lock, loads and composes without that lock, then
 * stores the result under it again. Decks also go through a shared flight, so threads asking for
 * the same deck wait for one render, while patches and lamps may be rendered twice and keep the
 * first stored image. Lifts and lights are applied in master pixels before the final resample. A
 * render that meets missing images returns nothing and caches nothing.
 */
#include "family/art/DeckArt.h"

#include "family/art/Store.h"

#include <algorithm>
#include <cmath>

namespace ostrel::family::art
{
namespace
{
// Indexed like the crops: 0 goes with "x2" and 1 with "x36".
constexpr double scaleFactors[2] = { 2.0, 3.6 };

int roundEven (double v) { return static_cast<int> (std::nearbyint (v)); }

// Master pixels per design pixel of a desk at one master scale.
struct DeskScale
{
    int index = 0;
    int masterWidth = 0, masterHeight = 0;
    double u = 1.0, v = 1.0;

    // The contract's frame must be non-zero on both sides, since it is divided by here;
    // renderPatch checks this first.
    DeskScale (const Contract& c, int scaleIndex) : index (scaleIndex)
    {
        masterWidth = roundEven (c.frame[0] * scaleFactors[scaleIndex]);
        masterHeight = roundEven (c.frame[1] * scaleFactors[scaleIndex]);
        // The rounded size is divided back, so the ratio can differ a little from the nominal
        // factor: a frame 333 wide at 3.6 gives 1198.8, rounded to 1199, and u is about 3.6006.
        u = static_cast<double> (masterWidth) / c.frame[0];
        v = static_cast<double> (masterHeight) / c.frame[1];
    }
};

// A lift's soft edge in master pixels: its feather, or one pixel when narrower.
double liftEdge (const Lift& lift, double u)
{
    // A feather of 3 at u = 2 gives 6 master pixels; 0.4 gives 0.8 and is raised to 1.
    const double f = static_cast<double> (lift.feather) * u;
    return lift.feather > 0.0f && f > 1.0 ? f : 1.0;
}

// The master pixels a lift can touch: its rectangle grown by half its soft edge.
juce::Rectangle<int> liftBounds (const Lift& lift, double u, double v)
{
    // The extra half pixel allows for coverage being sampled at pixel centres. With x = 10, w =
    // 20, u = 2 and feather 3, the edge is 6 and e is 3.5, so the span 20 to 60 grows to 16.5 to
    // 63.5 and is rounded outwards to 16 to 64.
    const double e = std::max (1.0, liftEdge (lift, u) / 2.0 + 0.5);
    const double left = lift.x * u - e, top = lift.y * v - e;
    const int l = static_cast<int> (std::floor (left));
    const int t = static_cast<int> (std::floor (top));
    const int r = static_cast<int> (std::ceil (left + std::max (lift.w * u + 2.0 * e, 0.0)));
    const int b = static_cast<int> (std::ceil (top + std::max (lift.h * v + 2.0 * e, 0.0)));
    return juce::Rectangle<int>::leftTopRightBottom (l, t, r, b);
}

// Multiplies linear light inside a rounded rectangle, fading the gain to 1 across the soft edge.
// The base must have four bytes per pixel with alpha last and premultiplied colour; origin is
// where its top-left pixel lies on the master.
void applyLift (const ColourTables& tables, juce::Image& base, juce::Point<int> origin, const Lift& lift, double u, double v)
{
    const double w = lift.w * u, h = lift.h * v;
    // A strength of 1 changes nothing, and the negated comparisons also turn away NaN sizes.
    if (lift.strength == 1.0f || ! (w > 0.0) || ! (h > 0.0))
        return;

    // Half the shorter side is the largest radius that leaves the straight parts of the outline
    // with no negative length.
    const double r = juce::jlimit (0.0, std::min (w, h) / 2.0, static_cast<double> (lift.radius) * u);
    const double f = liftEdge (lift, u);
    const double cx = lift.x * u + w / 2.0, cy = lift.y * v + h / 2.0;
    // Clipping to the image keeps the pixel pointer below inside its data.
    const auto area = liftBounds (lift, u, v).getIntersection ({ origin.x, origin.y, base.getWidth(), base.getHeight() });
    if (area.isEmpty())
        return;

    juce::Image::BitmapData data (base, juce::Image::BitmapData::readWrite);
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        // Distance from the centre line beyond the straight part of the side; it is constant along
        // a row, so it stays outside the inner loop.
        const double qy = std::abs (y + 0.5 - cy) - (h / 2.0 - r);
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            auto* p = data.getPixelPointer (x - origin.x, y - origin.y);
            const int alpha = p[3];
            if (alpha == 0)
                continue;

            const double qx = std::abs (x + 0.5 - cx) - (w / 2.0 - r);
            // Signed distance to the outline, negative inside and positive outside. For qx = 3, qy
            // = 4 and r = 4 it is 5 + 0 - 4 = 1.
            const double d = std::hypot (std::max (qx, 0.0), std::max (qy, 0.0)) + std::min (std::max (qx, qy), 0.0) - r;
            // Coverage falls from 1 to 0 over f pixels centred on the outline, where it is 0.5. A
            // distance of 1 with f = 4 gives 0.25.
            const double coverage = juce::jlimit (0.0, 1.0, 0.5 - d / f);
            if (coverage <= 0.0)
                continue;

            // The gain runs from 1 to the strength with coverage: strength 1.4 at coverage 0.25
            // gives 1.1.
            const float k = static_cast<float> ((lift.strength - 1.0) * coverage + 1.0);
            for (int c = 0; c < 3; ++c)
            {
                // The linear table is not proportional, so alpha is divided out before the lookup
                // and multiplied back afterwards: 64 at alpha 128 is looked up as 127. The limit
                // of 255 keeps the table index in range.
                const int straight = alpha == 255 ? p[c] : std::min (255, p[c] * 255 / alpha);
                const int lifted = tables.linearToByte (k * tables.toLinear[straight]);
                p[c] = static_cast<juce::uint8> (alpha == 255 ? lifted : lifted * alpha / 255);
            }
        }
    }
}

// The deck's mean colour from every 8th pixel in each direction; transparent samples count as black.
juce::Colour measureMean (const juce::Image& master)
{
    const juce::Image::BitmapData data (master, juce::Image::BitmapData::readOnly);
    double sums[3] = { 0.0, 0.0, 0.0 };
    double samples = 0.0;
    for (int y = 0; y < data.height; y += 8)
        for (int x = 0; x < data.width; x += 8)
        {
            const auto c = data.getPixelColour (x, y);
            if (c.getAlpha() != 0)
            {
                sums[0] += c.getRed();
                sums[1] += c.getGreen();
                sums[2] += c.getBlue();
            }
            samples += 1.0;
        }
    if (samples == 0.0)
        return juce::Colours::black;
    auto channel = [&] (int i) { return static_cast<juce::uint8> (juce::jlimit (0, 255, roundEven (sums[i] / samples))); };
    // The result is opaque, so a stored mean is not taken for an unmeasured one later.
    return juce::Colour (channel (0), channel (1), channel (2));
}
} // namespace

juce::String deckCacheKey (const juce::String& set, int width, int height)
{
    // The middle word tells the kinds of render apart, which matters for patches and lamps because
    // they share renderCache. Set "A" at 800 by 600 gives "A|deck|800x600".
    return set + "|deck|" + juce::String (width) + "x" + juce::String (height);
}

// Whatever changes a patch's pixels has to appear in this key, or one patch would be served for
// another. Lights and lifts are written in order, so the same ones in another order make a
// different key.
juce::String patchCacheKey (const PatchRequest& request)
{
    auto key = request.set + "|patch|" + request.state + "|" + juce::String (request.deckWidth) + "x"
               + juce::String (request.deckHeight);
    for (const auto& light : request.lights)
        key << "|" << light.file << styleKey (light.style);
    for (const auto& lift : request.lifts)
    {
        // Strength is keyed in thousandths, so 1.2496 and 1.2504 both become 1250 and share a
        // render.
        key << "|lift" << juce::String (lift.x) << " " << juce::String (lift.y) << " " << juce::String (lift.w) << " "
            << juce::String (lift.h) << ":" << juce::String (lift.radius) << ":"
            << juce::String (static_cast<long long> (std::nearbyint (lift.strength * 1000.0f)));
        // Feathers of zero or below all render with the one-pixel edge, so they need no part in
        // the key.
        if (lift.feather > 0.0f)
            key << ":" << juce::String (lift.feather);
    }
    return key;
}

juce::String lampCacheKey (const juce::String& set, const LightStyle& style, int width)
{
    // The height is left out because renderLamp derives it from the width and the set's lamp size.
    return set + "|lamp|" + juce::String (width) + styleKey (style);
}

std::function<void (Store&)> deckJob (const juce::String& set, int width, int height)
{
    return [set, width, height] (Store& s) { s.renderDeck (set, width, height); };
}

std::function<void (Store&)> cropsPrewarmJob (const juce::String& set, int deckPixelWidth)
{
    return [set, deckPixelWidth] (Store& s) { s.prewarmCrops (set, deckPixelWidth); };
}

std::function<void (Store&)> patchJob (const PatchRequest& request)
{
    return [request] (Store& s) { s.renderPatch (request.set, request.state, request.lights, request.deckWidth, request.deckHeight, request.lifts); };
}

std::function<void (Store&)> lampJob (const juce::String& set, const LightStyle& style, int width)
{
    return [set, style, width] (Store& s) { s.renderLamp (set, style, width); };
}

// ---------------------------------------------------------------------------------------

void Store::rememberDeck (const juce::String& setName, const juce::String& key)
{
    const juce::ScopedLock sl (storeLock);
    auto& recent = recentDecks[setName.toStdString()];
    // Taking the key out before putting it in front keeps it in the list once, newest first. With
    // room for two, the calls A, B, A, C leave C and A and drop B from the cache as well.
    recent.erase (std::remove (recent.begin(), recent.end(), key), recent.end());
    recent.insert (recent.begin(), key);
    while (recent.size() > recentDecksPerSet)
    {
        deckCache.erase (recent.back());
        recent.pop_back();
    }
}

juce::Image Store::renderDeck (const juce::String& setName, int width, int height)
{
    const auto* found = findContract (setName);
    if (found == nullptr || found->contract.deck.isEmpty() || width <= 1 || height <= 1)
        return {};

    // The measured mean is written through this pointer further down.
    auto* set = registry.findSet (setName);
    const auto& stem = set->contract.deck;
    // With a frame 400 wide, 800 pixels is a ratio of 2.0 and uses the smaller master; 801 gives
    // 2.0025 and uses the larger one if the set has it.
    const int scaleIndex = static_cast<double> (width) / std::max (set->contract.frame[0], 1) > 2.001 && hasImage (set, stem, 1) ? 1 : 0;
    if (! hasImage (set, stem, scaleIndex))
        return {};

    const auto key = deckCacheKey (setName, width, height);
    const auto name = key.toStdString();
    auto& state = detail::threadArtState();
    juce::Image result;

    // The loop repeats only for a waiter whose owner failed; it then looks in the cache again and
    // may become the owner itself.
    for (;;)
    {
        std::shared_ptr<Flight> flight;
        bool owner = false;
        {
            // The cache lookup and joining the flight share one lock. The owner stores its image
            // and removes the flight under one lock too, so a thread cannot miss both.
            const juce::ScopedLock sl (storeLock);
            result = deckCache.get (key);
            if (result.isValid())
                break;

            // Leaving here comes before joinFlight, so no flight is left behind without an owner
            // to signal it.
            if (recordRequestMiss (key))
                return {};
            flight = joinFlight (name, owner);
        }

        if (! owner)
        {
            // This wait has no time limit, so the owner must reach the signal below on each path;
            // an early return in between would leave waiters blocked.
            flight->done.wait (-1);
            if (flight->failed)
                continue;
            result = flight->image;
            break;
        }

        // The flag is cleared to learn whether this load missed, then merged with its earlier
        // value so that a miss noted before is not lost.
        const bool savedMissed = state.missed;
        state.missed = false;
        juce::Image image;
        const auto master = loadImage (set, stem, scaleIndex);
        if (master.isValid() && ! state.missed)
        {
            bool needsMean;
            {
                const juce::ScopedLock sl (storeLock);
                needsMean = set->contract.mean.getAlpha() == 0;
            }
            if (needsMean)
            {
                const auto mean = measureMean (master);
                const juce::ScopedLock sl (storeLock);
                // Measuring runs without the lock, so another thread rendering a different size
                // may have set the mean meanwhile; the first value stays.
                if (set->contract.mean.getAlpha() == 0)
                    set->contract.mean = mean;
            }

            image = makeImage (master.getFormat(), width, height);
            juce::Rectangle<int> area (0, 0, width, height);
            resampleImage (master, {}, image, {}, area, static_cast<double> (width) / master.getWidth(),
                           static_cast<double> (height) / master.getHeight());
            ++deckRenderCount;
        }
        const bool missed = state.missed;
        state.missed = savedMissed || missed;
        // A missed render is dropped rather than cached, and its flight is marked failed so that
        // waiters try again.
        if (missed)
            image = {};

        {
            const juce::ScopedLock sl (storeLock);
            if (image.isValid())
                deckCache.put (key, image);
            flight->image = image;
            flight->failed = missed;
            flights.erase (name);
        }
        flight->done.signal();
        result = image;
        break;
    }

    // Cache hits count as well, which moves a deck in use back to the front of the recent list.
    if (result.isValid())
        rememberDeck (setName, key);
    return result;
}

// With a state name, the patch covers that state's crop and starts from its image. Without one, it
// covers the union of the lights' crops and the lifts, and starts from a piece of the deck.
Patch Store::renderPatch (const juce::String& setName, const juce::String& state, const std::vector<PatchLight>& lights,
                          int deckWidth, int deckHeight, const std::vector<Lift>& lifts)
{
    const auto* set = findContract (setName);
    if (set == nullptr)
        return {};
    const auto& contract = set->contract;
    if (contract.frame[0] < 1 || contract.frame[1] < 1)
        return {};

    // The presence of this image's larger master decides the scale for the whole patch, so the
    // images, crops and lifts share one pixel grid.
    juce::String decider;
    if (state.isNotEmpty())
        decider = state;
    else if (! lights.empty())
        decider = lights.front().file;
    else if (! lifts.empty())
        decider = contract.deck;
    else
        return {};

    const DeskScale desk (contract, static_cast<double> (deckWidth) / contract.frame[0] > 2.001 && hasImage (set, decider, 1) ? 1 : 0);
    const auto key = patchCacheKey ({ setName, state, lights, deckWidth, deckHeight, lifts });

    juce::Rectangle<int> bounds;
    if (state.isNotEmpty())
        bounds = contract.crop (state, desk.index);
    else
    {
        // Lights without a listed crop give an empty rectangle and do not affect the bounds.
        auto include = [&bounds] (juce::Rectangle<int> r) {
            if (! r.isEmpty())
                bounds = bounds.isEmpty() ? r : bounds.getUnion (r);
        };
        for (const auto& light : lights)
            include (contract.crop (light.file, desk.index));
        for (const auto& lift : lifts)
            include (liftBounds (lift, desk.u, desk.v));
    }
    if (bounds.isEmpty())
        return {};

    const double sx = static_cast<double> (deckWidth) / desk.masterWidth;
    const double sy = static_cast<double> (deckHeight) / desk.masterHeight;
    Patch patch;
    // Edges are rounded outwards so that partly covered device pixels belong to the patch. At sx =
    // 0.625, master columns 101 to 203 map to 63.125 and 126.875, giving x = 63 and w = 64.
    patch.x = static_cast<int> (std::floor (bounds.getX() * sx));
    patch.y = static_cast<int> (std::floor (bounds.getY() * sy));
    patch.w = static_cast<int> (std::ceil (bounds.getRight() * sx)) - patch.x;
    patch.h = static_cast<int> (std::ceil (bounds.getBottom() * sy)) - patch.y;

    {
        // The position is already filled in, so a cache hit returns a complete patch.
        const juce::ScopedLock sl (storeLock);
        patch.image = renderCache.get (key);
    }
    if (patch.image.isValid())
        return patch;

    juce::Image base;
    juce::Point<int> origin;
    if (state.isNotEmpty())
    {
        base = loadImage (set, state, desk.index);
        if (base.isValid())
            base = base.createCopy();
        origin = bounds.getPosition();
    }
    else
    {
        // A margin of deck pixels around the bounds for the resample, wider the more the deck is
        // shrunk. At a scale of 0.625 it is 2 * ceil(4.8) + 4 = 14; at 1 or above it is 10.
        const int m = 2 * static_cast<int> (std::ceil (3.0 * std::max (1.0 / std::min (sx, sy), 1.0))) + 4;
        const auto crop = bounds.expanded (m).getIntersection ({ 0, 0, desk.masterWidth, desk.masterHeight });
        const auto deck = crop.isEmpty() ? juce::Image() : loadImage (set, contract.deck, desk.index);
        if (deck.isValid())
            base = cropToArgb (deck, crop);
        origin = crop.getPosition();
    }

    // The lights are loaded before the test for missing images, so one call asks for the whole set
    // instead of stopping at the first gap.
    std::vector<juce::Image> lightImages;
    for (const auto& light : lights)
        lightImages.push_back (loadImage (set, light.file, desk.index));

    if (base.isNull() || imagesMissing() || base.getFormat() != juce::Image::ARGB)
        return {};

    // Lifts come before lights, so they brighten the base and leave the added light unscaled.
    for (const auto& lift : lifts)
        applyLift (tables(), base, origin, lift, desk.u, desk.v);

    for (size_t i = 0; i < lights.size(); ++i)
    {
        const auto crop = contract.crop (lights[i].file, desk.index);
        // Crops are in master coordinates; subtracting the origin places the light within the
        // base.
        if (! crop.isEmpty() && lightImages[i].isValid())
            addLight (tables(), lightImages[i], {}, base, crop.getPosition() - origin, crop.getWidth(), crop.getHeight(),
                      lights[i].style);
    }

    auto image = makeImage (juce::Image::ARGB, std::max (1, patch.w), std::max (1, patch.h));
    juce::Rectangle<int> area (patch.x, patch.y, patch.w, patch.h);
    resampleImage (base, origin, image, { patch.x, patch.y }, area, sx, sy);
    ++patchRenderCount;

    const juce::ScopedLock sl (storeLock);
    // Another thread may have stored the same patch during the unlocked render; its image is kept
    // so that later callers share one.
    if (auto stored = renderCache.get (key); stored.isValid())
        patch.image = stored;
    else
    {
        renderCache.put (key, image);
        patch.image = image;
    }
    return patch;
}

juce::Image Store::renderLamp (const juce::String& setName, const LightStyle& style, int width)
{
    const auto* set = findLampContract (setName);
    if (set == nullptr || width <= 1)
        return {};

    const auto& contract = set->contract;
    const int sizeWidth = std::max (contract.lampSize[0], 1);
    // The height follows the lamp's proportions: a size of 40 by 60 at width 90 gives 135.
    const int height = std::max (1, roundEven (static_cast<double> (contract.lampSize[1]) * width / sizeWidth));
    // The key uses the name of the set that was found, so requests that lead to the same set share
    // a render.
    const auto key = lampCacheKey (set->name, style, width);
    {
        const juce::ScopedLock sl (storeLock);
        if (auto hit = renderCache.get (key); hit.isValid())
            return hit;
    }

    const int scaleIndex = static_cast<double> (width) / sizeWidth > 2.001 && hasImage (set, contract.lampBody, 1) ? 1 : 0;
    const auto body = loadImage (set, contract.lampBody, scaleIndex);
    const auto light = loadImage (set, contract.lampLight, scaleIndex);
    if (imagesMissing() || body.isNull() || body.getFormat() != juce::Image::ARGB)
        return {};

    // addLight writes into its target, so the loaded body needs its own copy.
    auto lit = body.createCopy();
    addLight (tables(), light, {}, lit, {}, lit.getWidth(), lit.getHeight(), style);
    auto image = makeImage (juce::Image::ARGB, width, height);
    juce::Rectangle<int> area (0, 0, width, height);
    resampleImage (lit, {}, image, {}, area, static_cast<double> (width) / lit.getWidth(),
                   static_cast<double> (height) / lit.getHeight());
    ++lampRenderCount;

    const juce::ScopedLock sl (storeLock);
    if (auto stored = renderCache.get (key); stored.isValid())
        return stored;
    renderCache.put (key, image);
    return image;
}

void Store::prewarmCrops (const juce::String& setName, int deckPixelWidth)
{
    const auto* set = findContract (setName);
    if (set == nullptr || set->contract.frame[0] <= 0)
        return;

    // The same threshold as in the renders, so that the scale loaded ahead suits a deck of this
    // width.
    const bool large = static_cast<double> (deckPixelWidth) / set->contract.frame[0] > 2.001;
    for (const auto& crop : set->contract.crops)
    {
        const juce::String stem (crop.first);
        loadImage (set, stem, large && hasImage (set, stem, 1) ? 1 : 0);
    }
}
} // namespace ostrel::family::art
