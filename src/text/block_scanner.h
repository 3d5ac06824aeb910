#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define VORK_BLOCK_SCANNER_SSE2 1
#elif defined(__ARM_NEON) && defined(__aarch64__)
#include <arm_neon.h>
#define VORK_BLOCK_SCANNER_NEON 1
#endif

namespace vork {

inline constexpr std::size_t kBlockSize = 64;

// Where the bytes that cut a nodelist stand in one block of 64 bytes: bit i
// of a mask is set when byte i of the block is such a byte.
struct BlockMasks {
  std::uint64_t field_stops = 0;  // ',', '\n' and '\0': they end a field
  std::uint64_t line_feeds = 0;
  std::uint64_t returns = 0;    // '\r', which vanishes from the text
  std::uint64_t text_ends = 0;  // byte 26, which ends the text for good
};

// Byte by byte, for any machine: the reference the vector versions are held
// to.
BlockMasks scan_block_bytewise(const char* block);

namespace detail {

// Eight bytes at a time in plain integers: the high bit of each byte of the
// result says whether that byte of `word` equals `c`, exactly (no carry
// reaches a byte from the one below it).
inline std::uint64_t equal_bytes(std::uint64_t word, char c) {
  constexpr std::uint64_t kLows = 0x7f7f7f7f7f7f7f7fULL;
  const std::uint64_t x =
      word ^ (0x0101010101010101ULL * static_cast<unsigned char>(c));
  return ~(((x & kLows) + kLows) | x | kLows);
}

// The high bits of the eight bytes, gathered into the low eight bits.
inline std::uint64_t gather_high_bits(std::uint64_t highs) {
  return ((highs >> 7) * 0x0102040810204080ULL) >> 56;
}

[[gnu::always_inline]] inline BlockMasks scan_block_words(const char* block) {
  BlockMasks masks;
  for (std::size_t i = 0; i < 8; ++i) {
    std::uint64_t word;
    std::memcpy(&word, block + 8 * i, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
      word = __builtin_bswap64(word);
    }
    const std::uint64_t line_feeds = equal_bytes(word, '\n');
    const std::size_t shift = 8 * i;
    masks.field_stops |= gather_high_bits(equal_bytes(word, ',') | line_feeds |
                                          equal_bytes(word, '\0'))
                         << shift;
    masks.line_feeds |= gather_high_bits(line_feeds) << shift;
    masks.returns |= gather_high_bits(equal_bytes(word, '\r')) << shift;
    masks.text_ends |= gather_high_bits(equal_bytes(word, '\x1a')) << shift;
  }
  return masks;
}

#if defined(VORK_BLOCK_SCANNER_SSE2)

inline std::uint64_t sse2_mask(__m128i a, __m128i b, __m128i c, __m128i d) {
  const auto bits = [](__m128i v) {
    return static_cast<std::uint64_t>(
        static_cast<std::uint32_t>(_mm_movemask_epi8(v)));
  };
  return bits(a) | bits(b) << 16 | bits(c) << 32 | bits(d) << 48;
}

[[gnu::always_inline]] inline BlockMasks scan_block_vector(const char* block) {
  __m128i bytes[4];
  for (int i = 0; i < 4; ++i) {
    bytes[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block) + i);
  }
  const auto where = [&bytes](char c) {
    const __m128i wanted = _mm_set1_epi8(c);
    struct Four {
      __m128i v[4];
    } hits;
    for (int i = 0; i < 4; ++i) {
      hits.v[i] = _mm_cmpeq_epi8(bytes[i], wanted);
    }
    return hits;
  };
  const auto commas = where(',');
  const auto line_feeds = where('\n');
  const auto zeros = where('\0');
  const auto returns = where('\r');
  const auto ends = where('\x1a');
  __m128i stops[4];
  for (int i = 0; i < 4; ++i) {
    stops[i] =
        _mm_or_si128(_mm_or_si128(commas.v[i], line_feeds.v[i]), zeros.v[i]);
  }
  BlockMasks masks;
  masks.field_stops = sse2_mask(stops[0], stops[1], stops[2], stops[3]);
  masks.line_feeds = sse2_mask(line_feeds.v[0], line_feeds.v[1],
                               line_feeds.v[2], line_feeds.v[3]);
  masks.returns =
      sse2_mask(returns.v[0], returns.v[1], returns.v[2], returns.v[3]);
  masks.text_ends = sse2_mask(ends.v[0], ends.v[1], ends.v[2], ends.v[3]);
  return masks;
}

#elif defined(VORK_BLOCK_SCANNER_NEON)

// NEON has no byte mask instruction: each lane keeps one bit of its own,
// and three rounds of pairwise addition gather the 64 bits.
inline std::uint64_t neon_mask(uint8x16_t a, uint8x16_t b, uint8x16_t c,
                               uint8x16_t d) {
  const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128,
                              1, 2, 4, 8, 16, 32, 64, 128};
  uint8x16_t sum =
      vpaddq_u8(vpaddq_u8(vandq_u8(a, weights), vandq_u8(b, weights)),
                vpaddq_u8(vandq_u8(c, weights), vandq_u8(d, weights)));
  sum = vpaddq_u8(sum, sum);
  return vgetq_lane_u64(vreinterpretq_u64_u8(sum), 0);
}

[[gnu::always_inline]] inline BlockMasks scan_block_vector(const char* block) {
  uint8x16_t bytes[4];
  for (int i = 0; i < 4; ++i) {
    bytes[i] = vld1q_u8(reinterpret_cast<const std::uint8_t*>(block) + 16 * i);
  }
  const auto where = [&bytes](std::uint8_t c) {
    struct Four {
      uint8x16_t v[4];
    } hits;
    for (int i = 0; i < 4; ++i) {
      hits.v[i] = vceqq_u8(bytes[i], vdupq_n_u8(c));
    }
    return hits;
  };
  const auto commas = where(',');
  const auto line_feeds = where('\n');
  const auto zeros = where(0);
  const auto returns = where('\r');
  const auto ends = where(26);
  uint8x16_t stops[4];
  for (int i = 0; i < 4; ++i) {
    stops[i] = vorrq_u8(vorrq_u8(commas.v[i], line_feeds.v[i]), zeros.v[i]);
  }
  BlockMasks masks;
  masks.field_stops = neon_mask(stops[0], stops[1], stops[2], stops[3]);
  masks.line_feeds = neon_mask(line_feeds.v[0], line_feeds.v[1],
                               line_feeds.v[2], line_feeds.v[3]);
  masks.returns =
      neon_mask(returns.v[0], returns.v[1], returns.v[2], returns.v[3]);
  masks.text_ends = neon_mask(ends.v[0], ends.v[1], ends.v[2], ends.v[3]);
  return masks;
}

#endif

}  // namespace detail

// The masks of the 64 bytes at `block`, all of which must be readable: by
// the machine's vector instructions (SSE2, NEON), or in plain integers
// where there are none; always equal to `scan_block_bytewise`. Inline, so
// that a caller that uses one mask pays for that one alone.
[[gnu::always_inline]] inline BlockMasks scan_block(const char* block) {
#if defined(VORK_BLOCK_SCANNER_SSE2) || defined(VORK_BLOCK_SCANNER_NEON)
  return detail::scan_block_vector(block);
#else
  return detail::scan_block_words(block);
#endif
}

// The plain-integer version, on every machine, so that it can be tested
// everywhere.
inline BlockMasks scan_block_in_words(const char* block) {
  return detail::scan_block_words(block);
}

}  // namespace vork
