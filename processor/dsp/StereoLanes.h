#pragma once

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane
{
// Left and right in the two low lanes of one SSE register. Every operation is the
// lane-wise IEEE float operation, so a lane gives bit for bit what float arithmetic in
// the same order gives; the stereo loops run both channels with one instruction.
#if defined(__SSE2__)
struct StereoLanes
{
    __m128 v;

    static StereoLanes of (float left, float right) noexcept { return { _mm_setr_ps (left, right, 0.0f, 0.0f) }; }
    static StereoLanes both (float x) noexcept { return { _mm_set1_ps (x) }; }
    float left() const noexcept { return _mm_cvtss_f32 (v); }
    float right() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }

    // A stage may carry a second left/right pair in the two upper lanes.
    static StereoLanes of (float left, float right, float upperLeft, float upperRight) noexcept
    {
        return { _mm_setr_ps (left, right, upperLeft, upperRight) };
    }
    // The upper pair in the low lanes (and again above).
    StereoLanes upperPair() const noexcept { return { _mm_movehl_ps (v, v) }; }
    // This register's low pair below the low pair of `upper`.
    StereoLanes withUpperPair (StereoLanes upper) const noexcept { return { _mm_movelh_ps (v, upper.v) }; }
    void store (float (&lanes)[4]) const noexcept { _mm_storeu_ps (lanes, v); }
};

inline StereoLanes operator+ (StereoLanes a, StereoLanes b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
inline StereoLanes operator- (StereoLanes a, StereoLanes b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
inline StereoLanes operator* (StereoLanes a, StereoLanes b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
inline StereoLanes operator/ (StereoLanes a, StereoLanes b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
inline StereoLanes operator+ (StereoLanes a, float b) noexcept { return a + StereoLanes::both (b); }
inline StereoLanes operator- (StereoLanes a, float b) noexcept { return a - StereoLanes::both (b); }
inline StereoLanes operator* (StereoLanes a, float b) noexcept { return a * StereoLanes::both (b); }
inline StereoLanes operator/ (StereoLanes a, float b) noexcept { return a / StereoLanes::both (b); }
inline StereoLanes operator* (float a, StereoLanes b) noexcept { return StereoLanes::both (a) * b; }
inline StereoLanes operator- (float a, StereoLanes b) noexcept { return StereoLanes::both (a) - b; }
inline StereoLanes operator+ (float a, StereoLanes b) noexcept { return StereoLanes::both (a) + b; }
inline StereoLanes& operator+= (StereoLanes& a, StereoLanes b) noexcept { return a = a + b; }

// Same result as std::clamp for every value that is not NaN.
inline StereoLanes clampValue (StereoLanes x, float lo, float hi) noexcept
{
    return { _mm_min_ps (_mm_max_ps (x.v, _mm_set1_ps (lo)), _mm_set1_ps (hi)) };
}

inline constexpr bool haveStereoLanes = true;
#else
inline constexpr bool haveStereoLanes = false;
#endif

inline float clampValue (float x, float lo, float hi) noexcept
{
    return std::clamp (x, lo, hi);
}
} // namespace corvane
