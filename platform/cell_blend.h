// The grid's SSE2 block store, shared by the console's stores and the
// emulator's inline ones on its hottest path. Machine-specific: included by
// .cpp files only, never by a header.
#pragma once
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>

// One block of 16 two-byte cells (glyph, attribute) at `cells`: the first
// `count` (at most 16) become the block's first and second eight cells, the
// rest stay. The
// count costs no branch: a picture's runs are a few characters of every
// length.
inline void BlendBlock(void* cells, __m128i first, __m128i second, size_t count) {
  const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i in = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(count)), index);
  const __m128i inFirst = _mm_unpacklo_epi8(in, in), inSecond = _mm_unpackhi_epi8(in, in);
  auto* to = reinterpret_cast<__m128i*>(cells);
  _mm_storeu_si128(to, _mm_or_si128(_mm_and_si128(inFirst, first), _mm_andnot_si128(inFirst, _mm_loadu_si128(to))));
  _mm_storeu_si128(to + 1,
                   _mm_or_si128(_mm_and_si128(inSecond, second), _mm_andnot_si128(inSecond, _mm_loadu_si128(to + 1))));
}
#endif
