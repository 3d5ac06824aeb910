/*
 * Checks the block scanners and the in-place text normalizer against plain loops that look at one
 * byte at a time. The four masks of a 64-byte block must come out of the vector and the word
 * kernel just as scan_block_bytewise gives them, and the normalizer's kept bytes and end flag must
 * equal what normalized_bytewise makes of the same input. Fixed random seeds repeat the same
 * inputs on each run.
 */
#include "text/block_scanner.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "text/text_normalizer.h"

namespace vork {
namespace {

using Block = std::array<char, kBlockSize>;

void expect_same_masks(const Block& block, const std::string& what) {
  const BlockMasks expected = scan_block_bytewise(block.data());
  for (const auto& [kernel, masks] :
       {std::pair{"vector", scan_block(block.data())},
        std::pair{"words", scan_block_in_words(block.data())}}) {
    EXPECT_EQ(masks.field_stops, expected.field_stops)
        << kernel << ", " << what;
    EXPECT_EQ(masks.line_feeds, expected.line_feeds) << kernel << ", " << what;
    EXPECT_EQ(masks.returns, expected.returns) << kernel << ", " << what;
    EXPECT_EQ(masks.text_ends, expected.text_ends) << kernel << ", " << what;
  }
}

TEST(BlockScanner, EveryByteAtEveryPlaceAsByteByByte) {
  // Each byte value alone in a block of another, at each of the 64 places:
  // a lane or word border mishandled shows at its place.
  for (const char background : {'x', '\0', ',', '\xff'}) {
    for (int value = 0; value < 256; ++value) {
      for (std::size_t at = 0; at < kBlockSize; ++at) {
        Block block;
        block.fill(background);
        block[at] = static_cast<char>(value);
        expect_same_masks(block, "byte " + std::to_string(value) + " at " +
                                     std::to_string(at) + " in " +
                                     std::to_string(background + 0));
        // An EXPECT does not end the loops, and 4 backgrounds, 256 values and 64 places make 65536
        // blocks, so the first bad block ends the test before it floods the log.
        if (HasFailure()) {
          return;
        }
      }
    }
  }
}

TEST(BlockScanner, RandomBlocksOfTheBytesThatMatter) {
  std::mt19937 random(7);
  // 0x0b is the neighbour of the line feed and 0x2b that of the comma, while 0x7f and 0x80 lie on
  // either side of the top bit: a comparison off by one or of the wrong sign shows here.
  const std::string alphabet =
      std::string(",\n\r\x1a\x80\x7f\x0b\x2b", 8) + std::string(1, '\0') + "a1";
  for (int round = 0; round < 20000; ++round) {
    Block block;
    for (char& c : block) {
      c = round % 2 == 0 ? alphabet[random() % alphabet.size()]
                         : static_cast<char>(random());
    }
    expect_same_masks(block, "round " + std::to_string(round));
    if (HasFailure()) {
      return;
    }
  }
}

// What the line reader makes of raw bytes, one byte at a time.
std::string normalized_bytewise(const std::string& raw, bool& ended) {
  // Byte 26 itself is not kept: a, two returns, b, byte 26 and more give "ab" with ended set.
  std::string text;
  ended = false;
  for (const char c : raw) {
    if (c == '\x1a') {
      ended = true;
      break;
    }
    if (c != '\r') {
      text += c;
    }
  }
  return text;
}

TEST(TextNormalizer, RemovesCarriageReturnsAndEndsAtByte26) {
  struct Row {
    const char* name;
    std::string raw;
  };
  // One whole block, so that a byte appended to it opens the next block; cut to 63, it puts two
  // returns at offsets 63 and 64, astride the border.
  const std::string block_of_x(64, 'x');
  const Row rows[] = {
      {"nothing", ""},
      {"no carriage return", "abc\ndef\n"},
      {"line ends", "a\r\nb\r\n"},
      {"returns in a row", "\r\r\r\na\r\r"},
      {"only returns", std::string(130, '\r')},
      {"a return on a block border", block_of_x.substr(0, 63) + "\r\r" + "yz"},
      {"returns in every block",
       block_of_x + "\r" + block_of_x + "\r" + block_of_x + "\r"},
      {"byte 26 first", "\x1a\r\nabc"},
      {"byte 26 after returns", "a\r\rb\x1a\rc\r"},
      {"byte 26 on a block border", block_of_x + "\x1a" + "\r"},
      {"a return after byte 26", block_of_x + "x\x1a\r\r\r"},
      {"a short tail", "\r"},
  };
  for (const Row& row : rows) {
    bool ended = false;
    const std::string expected = normalized_bytewise(row.raw, ended);
    // The normalizer writes into the buffer it is given, so it gets a copy. The string keeps its
    // old length, and only the first text.size bytes are the result.
    std::string bytes = row.raw;
    const NormalizedText text = normalize_text(bytes.data(), bytes.size());
    EXPECT_EQ(bytes.substr(0, text.size), expected) << row.name;
    EXPECT_EQ(text.text_ended, ended) << row.name;
  }
}

TEST(TextNormalizer, RandomBytesAsByteByByte) {
  std::mt19937 random(11);
  const std::string alphabet = "ab\r\r\n,";
  for (int round = 0; round < 3000; ++round) {
    std::string raw(random() % 300, 'x');
    for (char& c : raw) {
      c = alphabet[random() % alphabet.size()];
    }
    // The alphabet has no byte 26, so two rounds in three run to their end. An empty text must be
    // passed over, as a remainder by zero is undefined.
    if (round % 3 == 0 && !raw.empty()) {
      raw[random() % raw.size()] = '\x1a';
    }
    bool ended = false;
    const std::string expected = normalized_bytewise(raw, ended);
    std::string bytes = raw;
    const NormalizedText text = normalize_text(bytes.data(), bytes.size());
    ASSERT_EQ(bytes.substr(0, text.size), expected) << "round " << round;
    ASSERT_EQ(text.text_ended, ended) << "round " << round;
  }
}

}  // namespace
}  // namespace vork
