#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

// Inline logarithm, exponential and tanh for the per-sample detectors and gains: a few
// float ulps from the library functions, but no calls, so the filter states of the
// surrounding loops stay in registers.
namespace corvane::fastmath
{
inline float ln (float x) noexcept
{
    int32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    int32_t exponent = ((bits >> 23) & 0xff) - 127;
    bits = (bits & 0x007fffff) | 0x3f800000;
    float m;
    std::memcpy (&m, &bits, sizeof m);

    // Mantissa in [sqrt(0.5), sqrt(2)) keeps the series short.
    const bool high = m > 1.41421356f;
    m = high ? m * 0.5f : m;
    exponent += high ? 1 : 0;

    const float f = (m - 1.0f) / (m + 1.0f);
    const float f2 = f * f;
    const float series = f * (2.0f + f2 * (0.666666667f + f2 * (0.4f + f2 * (0.285714286f + f2 * 0.222222222f))));
    return series + (float) exponent * 0.693147181f;
}

// 10 log10(x) for x > 0.
inline float powerToDecibels (float x) noexcept { return ln (x) * 4.34294482f; }

inline float exp (float y) noexcept
{
    y = std::clamp (y, -87.0f, 88.0f);
    // Round to nearest through the float mantissa.
    const float n = (y * 1.44269504f + 12582912.0f) - 12582912.0f;
    const float r = (y - n * 0.693145752f) - n * 1.42860677e-06f;
    const float p = 1.0f + r * (1.0f + r * (0.5f + r * (0.166666667f + r * (0.0416666667f + r * (0.00833333333f + r * (0.00138888889f + r * 0.000198412698f))))));
    const int32_t scaleBits = ((int32_t) n + 127) << 23;
    float scale;
    std::memcpy (&scale, &scaleBits, sizeof scale);
    return p * scale;
}

// 10^(dB / 20).
inline float decibelsToGain (float dB) noexcept { return exp (dB * 0.115129255f); }

inline float tanh (float x) noexcept
{
    x = std::clamp (x, -9.0f, 9.0f);
    const float t = exp (2.0f * x);
    return (t - 1.0f) / (t + 1.0f);
}
} // namespace corvane::fastmath

#if defined(__SSE2__)
#include <emmintrin.h>

// The same functions on four lanes, operation for operation, so a lane gives exactly
// what the scalar form gives.
namespace corvane::fastmath
{
inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}

inline __m128 ln (__m128 x) noexcept
{
    const __m128i bits = _mm_castps_si128 (x);
    __m128i exponent = _mm_sub_epi32 (_mm_and_si128 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (0xff)), _mm_set1_epi32 (127));
    __m128 m = _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)), _mm_set1_epi32 (0x3f800000)));

    const __m128 high = _mm_cmpgt_ps (m, _mm_set1_ps (1.41421356f));
    m = select (high, _mm_mul_ps (m, _mm_set1_ps (0.5f)), m);
    exponent = _mm_sub_epi32 (exponent, _mm_castps_si128 (high)); // a true lane is -1

    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 f = _mm_div_ps (_mm_sub_ps (m, one), _mm_add_ps (m, one));
    const __m128 f2 = _mm_mul_ps (f, f);
    __m128 s = _mm_mul_ps (f2, _mm_set1_ps (0.222222222f));
    s = _mm_mul_ps (f2, _mm_add_ps (_mm_set1_ps (0.285714286f), s));
    s = _mm_mul_ps (f2, _mm_add_ps (_mm_set1_ps (0.4f), s));
    s = _mm_mul_ps (f2, _mm_add_ps (_mm_set1_ps (0.666666667f), s));
    s = _mm_mul_ps (f, _mm_add_ps (_mm_set1_ps (2.0f), s));
    return _mm_add_ps (s, _mm_mul_ps (_mm_cvtepi32_ps (exponent), _mm_set1_ps (0.693147181f)));
}

inline __m128 powerToDecibels (__m128 x) noexcept { return _mm_mul_ps (ln (x), _mm_set1_ps (4.34294482f)); }

inline __m128 exp (__m128 y) noexcept
{
    y = _mm_min_ps (_mm_max_ps (y, _mm_set1_ps (-87.0f)), _mm_set1_ps (88.0f));
    const __m128 magic = _mm_set1_ps (12582912.0f);
    const __m128 n = _mm_sub_ps (_mm_add_ps (_mm_mul_ps (y, _mm_set1_ps (1.44269504f)), magic), magic);
    const __m128 r = _mm_sub_ps (_mm_sub_ps (y, _mm_mul_ps (n, _mm_set1_ps (0.693145752f))), _mm_mul_ps (n, _mm_set1_ps (1.42860677e-06f)));
    __m128 p = _mm_mul_ps (r, _mm_set1_ps (0.000198412698f));
    p = _mm_mul_ps (r, _mm_add_ps (_mm_set1_ps (0.00138888889f), p));
    p = _mm_mul_ps (r, _mm_add_ps (_mm_set1_ps (0.00833333333f), p));
    p = _mm_mul_ps (r, _mm_add_ps (_mm_set1_ps (0.0416666667f), p));
    p = _mm_mul_ps (r, _mm_add_ps (_mm_set1_ps (0.166666667f), p));
    p = _mm_mul_ps (r, _mm_add_ps (_mm_set1_ps (0.5f), p));
    p = _mm_mul_ps (r, _mm_add_ps (_mm_set1_ps (1.0f), p));
    p = _mm_add_ps (_mm_set1_ps (1.0f), p);
    const __m128i scale = _mm_slli_epi32 (_mm_add_epi32 (_mm_cvttps_epi32 (n), _mm_set1_epi32 (127)), 23);
    return _mm_mul_ps (p, _mm_castsi128_ps (scale));
}

inline __m128 decibelsToGain (__m128 dB) noexcept { return exp (_mm_mul_ps (dB, _mm_set1_ps (0.115129255f))); }

inline __m128 tanh (__m128 x) noexcept
{
    x = _mm_min_ps (_mm_max_ps (x, _mm_set1_ps (-9.0f)), _mm_set1_ps (9.0f));
    const __m128 t = exp (_mm_mul_ps (_mm_set1_ps (2.0f), x));
    const __m128 one = _mm_set1_ps (1.0f);
    return _mm_div_ps (_mm_sub_ps (t, one), _mm_add_ps (t, one));
}
} // namespace corvane::fastmath
#endif

namespace corvane::fastmath
{
// Applies f to every element of in, four lanes at a time where the machine has them; a
// lane gives exactly what the scalar form gives.
template <typename Vector, typename Scalar>
void mapLanes (const float* in, float* out, int n, [[maybe_unused]] Vector&& vector, Scalar&& scalar) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (out + i, vector (_mm_loadu_ps (in + i)));
#endif
    for (; i < n; ++i)
        out[i] = scalar (in[i]);
}
} // namespace corvane::fastmath
