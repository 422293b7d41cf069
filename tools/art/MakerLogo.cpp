/*
 * Draws the logo in design units as signed-distance fills: a ring, its core, a rounded outline for
 * the O, then the stroked letters. The letters after the O are gathered into one list of polylines
 * and filled in a single pass, so where strokes meet, coverage comes from the nearest one instead
 * of being blended twice.
 */
#include "MakerLogo.h"

#include <limits>
#include <utility>
#include <vector>

namespace artgen
{
namespace
{
constexpr double markCentre = 48.0, markRadius = 30.0, markStroke = 3.5, coreRadius = 8.0;
constexpr double wordLeft = 100.0, letterWidth = 36.0, letterGap = 14.0;
constexpr double capTop = 26.0, capBottom = 70.0, stroke = 3.5;
constexpr double roundLetterCorner = 14.0;

using Point = std::pair<double, double>;
using Polyline = std::vector<Point>;

// The smallest segment distance wins, which joins the strokes into one shape. An empty list gives
// the largest double, so nothing is painted.
double polylineDistance (const std::vector<Polyline>& lines, double u, double v)
{
    double d = std::numeric_limits<double>::max();
    for (const auto& line : lines)
        for (size_t i = 1; i < line.size(); ++i)
            d = std::min (d, sdSegment (u, v, line[i - 1].first, line[i - 1].second, line[i].first, line[i].second, stroke));
    return d;
}

// The strokes of one letter with its left edge at x.
std::vector<Polyline> letterStrokes (char letter, double x)
{
    // These coordinates are centre lines. Ink reaches 3.5 past them on each side, so a 36-wide
    // letter inks 43 and the 14 gap leaves 7 clear.
    const double w = letterWidth, t = capTop, b = capBottom, m = (capTop + capBottom) / 2.0;
    switch (letter)
    {
        case 'S': return { { { x + w, t }, { x, t }, { x, m }, { x + w, m }, { x + w, b }, { x, b } } };
        case 'T': return { { { x, t }, { x + w, t } }, { { x + w / 2, t }, { x + w / 2, b } } };
        case 'R': return { { { x, b }, { x, t }, { x + w, t }, { x + w, m }, { x, m } }, { { x + w * 0.45, m }, { x + w, b } } };
        case 'E': return { { { x + w, t }, { x, t }, { x, b }, { x + w, b } }, { { x, m }, { x + w * 0.8, m } } };
        case 'L': return { { { x, t }, { x, b }, { x + w, b } } };
        default: return {};
    }
}
} // namespace

void renderMakerLogo (Canvas& c)
{
    const Rgba ink = rgb (0.933f, 0.945f, 0.961f);
    const Rgba core = rgb (1.0f, 0.627f, 0.2f);
    const RectF all { 0, 0, static_cast<double> (makerLogoWidth), static_cast<double> (makerLogoHeight) };

    // Taking the absolute distance turns the disc into a ring about its edge: radius 30 is inked
    // from 26.5 to 33.5.
    c.fill (
        all, [] (double u, double v) { return std::abs (sdCircle (u, v, markCentre, markCentre, markRadius)) - markStroke; }, ink);
    c.fill (
        all, [] (double u, double v) { return sdCircle (u, v, markCentre, markCentre, coreRadius); }, core);

    // O is a rounded outline; the others are strokes.
    const RectF o { wordLeft, capTop, letterWidth, capBottom - capTop };
    c.fill (
        all, [o] (double u, double v) { return std::abs (sdRoundRect (u, v, o, roundLetterCorner)) - stroke; }, ink);

    std::vector<Polyline> strokes;
    const char* rest = "STREL";
    // The O holds slot 0, hence i + 1: S starts at 100 + 50 = 150 and L at 350.
    for (int i = 0; rest[i] != 0; ++i)
        for (auto& line : letterStrokes (rest[i], wordLeft + (i + 1) * (letterWidth + letterGap)))
            strokes.push_back (std::move (line));

    c.fill (
        all, [strokes] (double u, double v) { return polylineDistance (strokes, u, v); }, ink);
}
} // namespace artgen
