#pragma once

#include "processor/dsp/DspPrimitives.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The block's plain loops over samples: cleaning, copies and peaks, four samples at a
// time where the machine has the lanes. Each lane does what the scalar form does, and a
// peak is a maximum over values without NaN, so the results do not depend on the order:
// both forms give the same bits.
namespace corvane::blockloops
{
// Infinity or NaN (all exponent bits set) becomes 0; x - x is 0 for every finite x.
inline float zeroIfNotFinite (float x) noexcept { return x - x == 0.0f ? x : 0.0f; }

namespace detail
{
// Each operation for one sample and, where the machine has them, for four lanes.
inline float zeroIfNotFinite (float x) noexcept { return blockloops::zeroIfNotFinite (x); }
inline float cleanSample (float x) noexcept { return corvane::cleanSample (x); }
inline float unchanged (float x) noexcept { return x; }

#if defined(__SSE2__)
inline __m128 zeroIfNotFinite (__m128 x) noexcept
{
    return _mm_and_ps (_mm_cmpeq_ps (_mm_sub_ps (x, x), _mm_setzero_ps()), x);
}

inline __m128 cleanSample (__m128 x) noexcept
{
    const __m128 inside = _mm_and_ps (_mm_cmpgt_ps (x, _mm_set1_ps (-hugeSample)), _mm_cmplt_ps (x, _mm_set1_ps (hugeSample)));
    return _mm_and_ps (inside, x);
}

inline __m128 unchanged (__m128 x) noexcept { return x; }

inline __m128 magnitude (__m128 x) noexcept { return _mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff))); }

inline float largestLane (__m128 v) noexcept
{
    v = _mm_max_ps (v, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 0, 3, 2)));
    v = _mm_max_ps (v, _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1)));
    return _mm_cvtss_f32 (v);
}
#endif

// out[i] = f (in[i]) (out may be in), and copy[i] too unless copy is null; returns the
// larger of peak and every |out[i]|.
template <typename Operation>
float mapWithPeak (const float* in, float* out, float* copy, int n, float peak, Operation&& f) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    __m128 top = _mm_set1_ps (peak);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 y = f (_mm_loadu_ps (in + i));
        _mm_storeu_ps (out + i, y);
        if (copy != nullptr)
            _mm_storeu_ps (copy + i, y);
        top = _mm_max_ps (top, magnitude (y));
    }
    peak = largestLane (top);
#endif
    for (; i < n; ++i)
    {
        const float y = f (in[i]);
        out[i] = y;
        if (copy != nullptr)
            copy[i] = y;
        peak = std::max (peak, std::abs (y));
    }
    return peak;
}
} // namespace detail

// x[i] = zeroIfNotFinite (x[i]); returns the larger of peak and every |x[i]|.
inline float keepFiniteWithPeak (float* x, int n, float peak) noexcept
{
    return detail::mapWithPeak (x, x, nullptr, n, peak, [] (auto v) { return detail::zeroIfNotFinite (v); });
}

// to[i] = from[i]; returns the larger of peak and every |from[i]|.
inline float copyWithPeak (const float* from, float* to, int n, float peak) noexcept
{
    return detail::mapWithPeak (from, to, nullptr, n, peak, [] (auto v) { return detail::unchanged (v); });
}

// x[i] = copy[i] = cleanSample (x[i]); returns the larger of peak and every |x[i]|.
inline float cleanCopyWithPeak (float* x, float* copy, int n, float peak) noexcept
{
    return detail::mapWithPeak (x, x, copy, n, peak, [] (auto v) { return detail::cleanSample (v); });
}
} // namespace corvane::blockloops
