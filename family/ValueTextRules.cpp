/*
 * Turns parameter values into number and unit text, and typed text back into values, with the
 * parameter's own wording as the guide. displayedNumber() joins parseNumber() and unitScale() to
 * get the number shown and the error its rounding allows. parseParameterText() proposes a value,
 * has the parameter show it, and accepts it only when the display agrees with what was typed. It
 * tries the parameter's own parser first, then simple proportion, and last checks whether the
 * number lies beyond an end.
 */
#include "family/ValueTextRules.h"

#include "ui-toolkit/services/LocaleText.h"

#include <cmath>

namespace ostrel::family
{
namespace
{
constexpr juce::juce_wchar unicodeMinus = 0x2212;

juce::String textAt (const juce::RangedAudioParameter& parameter, float normalised)
{
    return parameter.getText (normalised, 64).trim();
}

juce::String textFor (const juce::RangedAudioParameter& parameter, float value)
{
    const auto& range = parameter.getNormalisableRange();
    return textAt (parameter, range.convertTo0to1 (range.snapToLegalValue (value)));
}

float legalValueAt (const juce::RangedAudioParameter& parameter, float normalised)
{
    const auto& range = parameter.getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (normalised));
}

bool containsIgnoringCase (const juce::StringArray& units, const juce::String& unit)
{
    for (const auto& u : units)
        if (u.equalsIgnoreCase (unit))
            return true;

    return false;
}

bool matches (const juce::RangedAudioParameter& parameter, const juce::StringArray& units, float value, double typed)
{
    const auto shown = displayedNumber (parameter, units, value);
    return shown.has_value() && std::abs (shown->shown - typed) <= shown->tolerance;
}
} // namespace

Shown shownFromParameter (const juce::RangedAudioParameter& parameter, float value)
{
    const auto t = textFor (parameter, value);
    // "-12.5 dB" splits at index 5 into "-12.5" and "dB"; a bare "440" has no space and takes the
    // parameter's label as its unit.
    const int space = t.lastIndexOfChar (' ');

    if (space >= 1)
        return { t.substring (0, space).trim(), t.substring (space + 1).trim() };

    return { t, parameter.getLabel() };
}

std::optional<ParsedNumber> parseNumber (const juce::String& text)
{
    // The minus sign is replaced before the conversion because number->length is an offset into
    // this exact string, and both cuts below rely on it.
    const auto utf8 = text.trim().replaceCharacter (unicodeMinus, '-').toStdString();
    const auto number = moskin7::ui::parseClassicNumberStart (utf8);

    if (! number.has_value())
        return std::nullopt;

    const auto consumed = utf8.substr (0, number->length);
    const auto point = consumed.find ('.');

    ParsedNumber parsed;
    parsed.value = number->value;
    parsed.rest = juce::String::fromUTF8 (utf8.c_str() + number->length).trim();
    // For a consumed "1.50" the point is at 1 and the size is 4, giving 2 decimals.
    parsed.decimals = point == std::string::npos ? 0 : static_cast<int> (consumed.size() - point - 1);
    return parsed;
}

double unitScale (const juce::String& rest, const juce::StringArray& units)
{
    if (rest.length() < 2 || ! containsIgnoringCase (units, rest.substring (1)))
        return 1.0;

    // The case of the prefix matters although the unit after it is compared without case: M is a
    // million, m a thousandth. A result of 1.0 also stands for "no known prefix", which
    // parseParameterText() relies on.
    switch (rest[0])
    {
        case 'K':
        case 'k': return 1000.0;
        case 'M': return 1000000.0;
        case 'm': return 0.001;
        default: return 1.0;
    }
}

std::optional<DisplayedNumber> displayedNumber (const juce::RangedAudioParameter& parameter,
                                                const juce::StringArray& units, float value)
{
    const auto parsed = parseNumber (textFor (parameter, value));

    if (! parsed.has_value())
        return std::nullopt;

    const double c = unitScale (parsed->rest, units);
    // "1.50 kHz" with "Hz" among the units gives 1500 and a tolerance of 0.5 * 0.01 * 1000, about
    // 5. The factor 1.0001 keeps floating-point error from rejecting a number right on the edge.
    return DisplayedNumber { parsed->value * c, 0.5 * std::pow (10.0, -parsed->decimals) * c * 1.0001 };
}

std::optional<float> parseParameterText (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto typed = parseNumber (text);

    if (! typed.has_value())
        return std::nullopt;

    juce::StringArray units;

    // Sampled across the range because the unit may change with the value, as from "Hz" to "kHz".
    for (float position : { 0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f })
        if (const auto n = parseNumber (parameter.getText (position, 64)); n.has_value() && n->rest.isNotEmpty())
            units.addIfNotAlreadyThere (n->rest);

    if (const auto label = parameter.getLabel(); label.isNotEmpty())
        units.addIfNotAlreadyThere (label);

    if (typed->rest.isNotEmpty() && ! containsIgnoringCase (units, typed->rest) && unitScale (typed->rest, units) == 1.0)
        return std::nullopt;

    // A bare number takes the unit now on display: with "1.20 kHz" showing, "2" means 2000 and the
    // candidate becomes "2 kHz".
    const auto current = parseNumber (parameter.getText (parameter.getValue(), 64));
    const auto unit = typed->rest.isNotEmpty() ? typed->rest : (current.has_value() ? current->rest : juce::String());
    const double h = typed->value * unitScale (unit, units);

    auto candidate = text.trim().replaceCharacter (unicodeMinus, '-');
    if (typed->rest.isEmpty() && unit.isNotEmpty())
        candidate << " " << unit;

    const auto& range = parameter.getNormalisableRange();
    const float start = range.start, end = range.end;
    const float v = legalValueAt (parameter, juce::jlimit (0.0f, 1.0f, parameter.getValueForText (candidate)));

    // The parameter's parser may ignore the unit or clamp the number, so its answer counts only if
    // it displays as the typed number.
    if (start <= v && v <= end && matches (parameter, units, v, h))
        return v;

    for (float position : { 1.0f, 0.75f, 0.25f, 0.0f })
    {
        const float x = legalValueAt (parameter, position);

        if (std::abs (x) <= 1.0e-9f)
            continue;

        const auto shown = parseNumber (parameter.getText (parameter.convertTo0to1 (x), 64));

        if (! shown.has_value())
            continue;

        const double o = shown->value * unitScale (shown->rest, units);

        if (std::abs (o) <= 1.0e-12)
            continue;

        // Assumes the display is proportional to the value: if 1.0 shows as "100 %", typing 50
        // gives 1.0 * 50 / 100 = 0.5. matches() turns down the result where that does not hold.
        const auto p = static_cast<float> (x * h / o);

        if (start <= p && p <= end && matches (parameter, units, p, h))
            return p;

        // One usable position is enough, since a proportional display gives the same ratio at the
        // others.
        break;
    }

    const auto shownStart = displayedNumber (parameter, units, start);
    const auto shownEnd = displayedNumber (parameter, units, end);

    if (! shownStart.has_value() || ! shownEnd.has_value())
        return std::nullopt;

    // The added 1 keeps the result outside even when start equals end. For a range of 0 to 10
    // shown as is, k is 11, so typing 12 returns 21 and typing -3 returns -11. When the display
    // falls as the value rises, the two sides swap.
    const float k = std::abs (end - start) + 1.0f;
    const bool rising = shownEnd->shown >= shownStart->shown;

    if (h < std::min (shownStart->shown, shownEnd->shown))
        return rising ? start - k : end + k;

    if (h > std::max (shownStart->shown, shownEnd->shown))
        return rising ? end + k : start - k;

    return std::nullopt;
}
} // namespace ostrel::family
