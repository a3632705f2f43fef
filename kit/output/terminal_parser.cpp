#include "kit/output/terminal_parser.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

size_t AnsiNextMayStopPast16(const uint8_t* s, size_t i, size_t n) {
#if defined(__SSE2__)
  // Sixteen bytes a step: a byte below 20h is one that the minimum with 1Fh
  // leaves as it is.
  const __m128i controls = _mm_set1_epi8(0x1F), backtick = _mm_set1_epi8('`');
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(x, controls), x), _mm_cmpeq_epi8(x, backtick));
    if (const unsigned any = static_cast<unsigned>(_mm_movemask_epi8(stop)))
      return i + static_cast<size_t>(std::countr_zero(any));
  }
#endif
  for (; i + 8 <= n; i += 8)
    if (const size_t at = AnsiMayStopIn8(s, i); at < 8) return i + at;
  for (; i < n; ++i)
    if (AnsiMayStop(s[i])) return i;
  return n;
}
