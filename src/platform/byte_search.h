// Finding the first of a few byte values that are rare in text (line ends,
// control codes) sixteen bytes at a time with SSE2, eight without: the
// readers and the body conversion look at every byte of their inputs, and a
// byte-at-a-time loop would cost more than the copying itself.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace byte_search {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// Nonzero when one of the eight bytes of `word` equals `value`.
constexpr std::uint64_t HasByte(std::uint64_t word, std::uint8_t value) {
  const std::uint64_t x = word ^ (kOnes * value);
  return (x - kOnes) & ~x & kHighs;
}

// The offset of the first byte in [data, data + size) for which `is_stop`
// holds, or size. `may_stop` answers for eight bytes at once and is never
// false when one of them is a stop byte.
template <typename WordTest, typename ByteTest>
std::size_t FindStop(const std::uint8_t* data, std::size_t size, WordTest may_stop,
                     ByteTest is_stop) {
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, sizeof word);
    if (may_stop(word)) break;
  }
  for (; i < size; ++i) {
    if (is_stop(data[i])) return i;
  }
  return size;
}

#if defined(__SSE2__)
// The offset of the first set bit of the masks that `mask_at(offset)` gives
// for the 16-byte chunks of a text of `size` bytes (at least 16), or size.
// The last chunk is the last sixteen bytes once more, less those already
// looked at: a line's tail costs one step, not one per byte.
template <typename MaskAt>
inline std::size_t FirstInChunks(std::size_t size, MaskAt mask_at) {
  std::size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    if (const unsigned mask = mask_at(i)) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  if (i == size) return size;
  const std::size_t last = size - 16;
  const unsigned mask = mask_at(last) >> (i - last);
  return mask != 0 ? i + static_cast<std::size_t>(__builtin_ctz(mask)) : size;
}
#endif

// The offset of the first byte in [data, data + size) that equals one of
// `values` (byte values), or size.
template <typename... Values>
inline std::size_t FindFirstOf(const std::uint8_t* data, std::size_t size, Values... values) {
  static_assert(sizeof...(values) > 0);
#if defined(__SSE2__)
  const __m128i wanted[] = {_mm_set1_epi8(static_cast<char>(values))...};
  // The values wanted are control codes, which text rarely holds: a chunk
  // without a byte up to the largest of them is passed over with one
  // comparison, and only one that has such a byte is compared with each.
  const __m128i largest =
      _mm_set1_epi8(static_cast<char>(std::max({static_cast<std::uint8_t>(values)...})));
  const auto hits_in = [&](const __m128i chunk) {
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(chunk, largest), chunk);
    if (_mm_movemask_epi8(low) == 0) return 0u;
    __m128i hits = _mm_setzero_si128();
    for (const __m128i& value : wanted) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, value));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
  };
  const auto hits_at = [&](std::size_t at) {
    return hits_in(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)));
  };
  // A short text (a header field, a word) is copied into one chunk, whose
  // bytes past its end do not count: one step instead of one per byte.
  if (size > 0 && size < 16) {
    alignas(16) std::uint8_t chunk[16] = {};
    std::memcpy(chunk, data, size);
    const unsigned mask =
        hits_in(_mm_load_si128(reinterpret_cast<const __m128i*>(chunk))) & ((1u << size) - 1);
    return mask != 0 ? static_cast<std::size_t>(__builtin_ctz(mask)) : size;
  }
  if (size >= 16) return FirstInChunks(size, hits_at);
#endif
  const auto may_stop = [=](std::uint64_t word) {
    return (HasByte(word, static_cast<std::uint8_t>(values)) | ...) != 0;
  };
  const auto is_stop = [=](std::uint8_t byte) {
    return ((byte == static_cast<std::uint8_t>(values)) || ...);
  };
  return FindStop(data, size, may_stop, is_stop);
}

// Calls `at_stop(offset)` for each byte in [data, data + size) that equals
// one of `values`, in order, while it returns true: one pass over the bytes
// however many stops they hold (the lines of a kludge block, each a few
// dozen bytes). False when `at_stop` ended it.
template <typename AtStop, typename... Values>
inline bool ForEachOf(const std::uint8_t* data, std::size_t size, AtStop at_stop,
                      Values... values) {
  static_assert(sizeof...(values) > 0);
#if defined(__SSE2__)
  const __m128i wanted[] = {_mm_set1_epi8(static_cast<char>(values))...};
  const auto hits_in = [&](const __m128i chunk) {
    __m128i hits = _mm_setzero_si128();
    for (const __m128i& value : wanted) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, value));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
  };
  const auto each = [&](std::size_t base, unsigned mask) {
    for (; mask != 0; mask &= mask - 1) {
      if (!at_stop(base + static_cast<std::size_t>(__builtin_ctz(mask)))) return false;
    }
    return true;
  };
  std::size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    if (!each(i, hits_in(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i))))) {
      return false;
    }
  }
  if (i == size) return true;
  // The tail on a copy, whose bytes past the end do not count.
  alignas(16) std::uint8_t chunk[16] = {};
  std::memcpy(chunk, data + i, size - i);
  const unsigned tail = (1u << (size - i)) - 1;
  return each(i, hits_in(_mm_load_si128(reinterpret_cast<const __m128i*>(chunk))) & tail);
#else
  for (std::size_t at = 0; at < size; ++at) {
    at += FindFirstOf(data + at, size - at, values...);
    if (at == size) return true;
    if (!at_stop(at)) return false;
  }
  return true;
#endif
}

// The offset of the first byte of 80h or above in [data, data + size), or
// size: how long the ASCII text at `data` is. The export's look for UTF-8
// passes over every byte of text with it, and text is nearly all ASCII;
// a chunk's high bits are its mask, so a chunk takes one test.
inline std::size_t FindFirstHigh(const std::uint8_t* data, std::size_t size) {
#if defined(__SSE2__)
  const auto highs_at = [data](std::size_t at) {
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at))));
  };
  // A piece shorter than a chunk (a line's CR, a blank) goes by words below.
  if (size >= 16) return FirstInChunks(size, highs_at);
#endif
  const auto may_stop = [](std::uint64_t word) { return (word & kHighs) != 0; };
  const auto is_stop = [](std::uint8_t byte) { return byte >= 0x80; };
  return FindStop(data, size, may_stop, is_stop);
}

}  // namespace byte_search
