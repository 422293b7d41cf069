#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <limits>

class CorvaneSummingAudioProcessor;

namespace corvane::desk
{
// The bar fraction of a linear level: -60 dBFS (and anything quieter, silence included)
// is empty, 0 dBFS full.
float meterFraction (float level) noexcept;

// A peak hold in dB as the meters write it: U+2212 and "∞" at or below -100 dB, else one
// decimal with U+2212 on negative values and "0.0" below 0.05.
juce::String holdReadoutText (float holdDb);

// The push or flood gain change: "0.0" below 0.05 dB, else U+2212 for gain reduction
// (positive values) and "+" for the lift of the expander, one decimal.
juce::String gainChangeText (float dB);

// The correlation clamped to -1..+1 with two decimals, "+" at 0 and above.
juce::String phaseText (float correlation);

// One frame's plain readings of the Bus's meters.
struct MeterReadings
{
    float inLeft = 0.0f, inRight = 0.0f;
    float outLeft = 0.0f, outRight = 0.0f;
    float gainChangeDb = 0.0f;
    float correlation = 0.0f;
    bool flood = false;

    // Reads the processor's input peaks and correlation and its own slot's output peaks
    // and gain change without a lock (each is a relaxed atomic its audio thread rewrites
    // once per block; a stale value lasts one frame); `flood` is the raw switch value,
    // may be null (reads as off).
    static MeterReadings read (CorvaneSummingAudioProcessor& processor, const std::atomic<float>* flood);
};

// The Bus desk's meter panel (IN, OUT, PUSH or FLOOD, PHASE): a passive painter of the
// fields below, which the Bus desk moves once per frame through `advance`. It takes no
// clicks and is not opaque. Message thread only.
class MasterMeters : public juce::Component
{
public:
    MasterMeters (CorvaneSummingAudioProcessor* processor, const std::atomic<float>* floodValue);
    ~MasterMeters() override;

    void paint (juce::Graphics& g) override;

    // One frame: bars 0.55 of the gap up and 0.1 down, holds falling 12 dB per second of
    // `frameMs` (16.666666 when not above 0), gain change and phase 0.35 and 0.25 of the
    // way, then the texts. Repaints the whole panel and returns true only when the change
    // signature moved by more than 1e-4, a text changed or the flood flag flipped.
    bool advance (const MeterReadings& readings, float frameMs);

    CorvaneSummingAudioProcessor* const processor;
    const std::atomic<float>* const floodValue;

    // The desk's scale; the caller places the panel and repaints.
    void setScale (float s) noexcept { scale = s; }

    // Reaches the panel's state for tests; the program never uses it.
    struct TestAccess
    {
        MasterMeters& meters;

        float& inLeftBar() const noexcept { return meters.inLeftBar; }
        float& outLeftBar() const noexcept { return meters.outLeftBar; }
        float& inRightBar() const noexcept { return meters.inRightBar; }
        float& inHoldDb() const noexcept { return meters.inHoldDb; }
        float& outHoldDb() const noexcept { return meters.outHoldDb; }
        float& gainChangeDb() const noexcept { return meters.gainChangeDb; }
        float& phase() const noexcept { return meters.phase; }
        float& signature() const noexcept { return meters.signature; }
        float scale() const noexcept { return meters.scale; }
        juce::String& inText() const noexcept { return meters.inText; }
        juce::String& outText() const noexcept { return meters.outText; }
        juce::String& gainText() const noexcept { return meters.gainText; }
        const juce::String& phaseReadout() const noexcept { return meters.phaseReadout; }
        bool& flood() const noexcept { return meters.flood; }
        int formatterCalls() const noexcept { return meters.formatterCalls; }
    };

private:
    float scale = 1.0f;
    float inLeftBar = 0.0f, outLeftBar = 0.0f, outRightBar = 0.0f, inRightBar = 0.0f;
    float inHoldDb = -120.0f, outHoldDb = -120.0f;
    float gainChangeDb = 0.0f;
    float phase = 0.0f;
    float signature = -1.0f;
    juce::String inText, outText, gainText, phaseReadout;
    bool flood = false;

    // A readout's text with the value it was made from: numbers are formatted through a
    // string stream, so a frame formats only the readouts whose value moved (a silent desk
    // formats none).
    struct Formatted
    {
        float value = std::numeric_limits<float>::quiet_NaN();
        juce::String text;
    };

    const juce::String& format (Formatted& readout, float value, juce::String (*formatter) (float));

    Formatted inFormatted, outFormatted, gainFormatted, phaseFormatted;
    int formatterCalls = 0; // read only by TestAccess

    void paintLevelScale (juce::Graphics& g) const;
    void paintGainChange (juce::Graphics& g) const;
    void paintPhase (juce::Graphics& g) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterMeters)
};
} // namespace corvane::desk
