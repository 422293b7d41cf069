/*
 * Holds the table of colour flavours and turns a flavour into the filter cutoffs, tilt gains and
 * product weights that the per-sample code reads. prepare stores the rate without touching the
 * filters, so setVariation has to follow it. Changing the variation keeps the filter states, and
 * reset clears those states without changing the settings.
 */
#include "processor/dsp/ColourStage.h"

namespace corvane
{
// Values follow the field order lowHz, drive, bias, tilt. A row dropped without lowering
// numChannelVariations would leave an all-zero entry at the end, with a drive of 0.
const ChannelVariation channelVariations[numChannelVariations] = {
    { 46.48686f, 1.0413123f, 0.6952212f, -0.72607833f },
    { 56.455757f, 1.0928483f, 0.72668236f, 0.21683553f },
    { 49.71232f, 0.98267f, 0.6785549f, -0.43298265f },
    { 68.50349f, 1.0689229f, 0.6654717f, 0.28782704f },
    { 48.657665f, 1.050733f, 0.64809453f, 0.8888946f },
    { 46.112816f, 0.9169663f, 0.6634512f, 0.83588266f },
    { 61.754997f, 0.9750191f, 0.6130856f, -0.18614917f },
    { 52.300385f, 1.0287832f, 0.6932495f, 0.16769359f },
    { 61.766476f, 1.0275483f, 0.7588717f, 0.74558747f },
    { 65.57625f, 1.049706f, 0.7552839f, 0.05318524f },
    { 48.39183f, 1.055344f, 0.57005596f, 0.105278686f },
    { 46.295074f, 1.0830089f, 0.7522867f, 0.5996575f },
    { 49.950817f, 0.99790263f, 0.70972264f, 0.7916616f },
    { 57.197407f, 1.005914f, 0.7886312f, 0.46316868f },
    { 52.7827f, 0.9741944f, 0.65949905f, 0.39258656f },
    { 57.45709f, 0.93507457f, 0.5889446f, -0.37894112f },
    { 58.309864f, 0.9537795f, 0.73903924f, -0.24507384f },
    { 49.53266f, 0.97364503f, 0.6832146f, -0.040361214f },
    { 49.59131f, 0.9299485f, 0.75609505f, -0.7294926f },
    { 67.94763f, 0.91313744f, 0.7823512f, -0.11436872f },
    { 51.011047f, 1.0726756f, 0.6292296f, -0.35488173f },
    { 66.62719f, 0.9783159f, 0.758933f, -0.9976618f },
    { 49.37529f, 1.0797321f, 0.56458235f, 0.096128434f },
    { 47.907135f, 1.0937847f, 0.65197515f, -0.11417456f },
    { 53.493763f, 1.042865f, 0.5579967f, -0.63420045f },
    { 49.28915f, 1.0215863f, 0.5932158f, 0.08799677f },
    { 62.39449f, 1.0963773f, 0.7858566f, 0.28318512f },
    { 53.08609f, 0.9423323f, 0.7942498f, 0.3242857f },
    { 46.00482f, 1.0442307f, 0.7163555f, 0.83975244f },
    { 52.430748f, 1.0368147f, 0.79237264f, 0.6499853f },
    { 51.89472f, 1.0262005f, 0.7233363f, -0.68955725f },
    { 58.650112f, 1.0404587f, 0.6162337f, 0.24212414f },
};

void ColourStage::prepare (double newSampleRate, int numChannels) noexcept
{
    sampleRate = newSampleRate;
    channels = numChannels;
}

void ColourStage::setVariation (const ChannelVariation& v) noexcept
{
    // The products tilt by up to +-0.25 dB around the tilt corner, half of it each side;
    // the air band limits them, and the DC blocker takes out what even products add.
    constexpr float tiltDbPerUnit = 0.25f;
    constexpr double tiltHz = 700.0, airHz = 12000.0, dcHz = 10.0;

    variation = v;
    const float t = v.tilt * tiltDbPerUnit;
    highGain = std::pow (10.0f, t * 0.5f / 20.0f);
    // run adds this difference times the low-passed products to highGain times all products. Tilt
    // +1 gives highGain 1.0145 and a difference of -0.0288: well below the corner the two add up
    // to 0.9857 (-0.125 dB), well above it highGain alone remains (+0.125 dB).
    gainDifference = std::pow (10.0f, -t * 0.5f / 20.0f) - highGain;

    // Both channels are set even for mono, with equal cutoffs.
    for (auto& f : filters)
    {
        f.low.setCutoff (v.lowHz, sampleRate);
        f.tilt.setCutoff (tiltHz, sampleRate);
        f.air.setCutoff (airHz, sampleRate);
        // This is a low-pass as well; run subtracts its output, which makes it the DC blocker.
        f.dc.setCutoff (dcHz, sampleRate);
    }

    // The curve sees the signal three times hotter than it is; even products are far
    // quieter than odd ones at the same bias.
    constexpr float curveDrive = 3.0f, evenProductLevel = 0.0086f, oddProductLevel = 0.17f;
    driveScale = v.drive * curveDrive;
    evenWeight = v.bias * evenProductLevel;
    // A bias of 0.65 gives an even weight of 0.00559 and an odd weight of 0.0595; raising the bias
    // trades odd products for even ones.
    oddWeight = (1.0f - v.bias) * oddProductLevel;
}

void ColourStage::reset() noexcept
{
    for (auto& f : filters)
    {
        f.low.reset();
        f.tilt.reset();
        f.air.reset();
        f.dc.reset();
    }
}
} // namespace corvane
