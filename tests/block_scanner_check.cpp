// Holds the block scanner of the machine it is built for to the byte-by-byte
// one, without GoogleTest, so that it can be built for another machine and
// run under an emulator (CI runs it for arm64, where the scanner is NEON):
//
//   block_scanner_check       exit status 0 when every mask agrees

#include <array>
#include <cstdio>
#include <random>
#include <string>

#include "text/block_scanner.h"
#include "text/text_normalizer.h"

namespace {

using vork::BlockMasks;
using vork::kBlockSize;

int failures = 0;

void check(bool holds, const char* what, int detail) {
  if (!holds && ++failures <= 10) {
    std::printf("FAIL %s (%d)\n", what, detail);
  }
}

void check_block(const std::array<char, kBlockSize>& block, int detail) {
  const BlockMasks expected = vork::scan_block_bytewise(block.data());
  for (const BlockMasks& got : {vork::scan_block(block.data()),
                                vork::scan_block_in_words(block.data())}) {
    check(got.field_stops == expected.field_stops, "field stops", detail);
    check(got.line_feeds == expected.line_feeds, "line feeds", detail);
    check(got.returns == expected.returns, "carriage returns", detail);
    check(got.text_ends == expected.text_ends, "byte 26", detail);
  }
}

}  // namespace

int main() {
  // Every byte value at every place of a block.
  for (int value = 0; value < 256; ++value) {
    for (std::size_t at = 0; at < kBlockSize; ++at) {
      std::array<char, kBlockSize> block;
      block.fill('x');
      block[at] = static_cast<char>(value);
      check_block(block, value * 64 + static_cast<int>(at));
    }
  }
  std::mt19937 random(7);
  const std::string alphabet = std::string(",\n\r\x1a\0a1\x80", 8);
  for (int round = 0; round < 20000; ++round) {
    std::array<char, kBlockSize> block;
    for (char& c : block) {
      c = round % 2 == 0 ? alphabet[random() % alphabet.size()]
                         : static_cast<char>(random());
    }
    check_block(block, round);
  }
  // Normalizing as the line reader does, byte by byte.
  for (int round = 0; round < 3000; ++round) {
    std::string raw(random() % 300, 'x');
    for (char& c : raw) {
      c = "ab\r\r\n,\x1a"[random() % (round % 3 == 0 ? 7 : 6)];
    }
    std::string expected;
    bool ended = false;
    for (const char c : raw) {
      if (c == '\x1a') {
        ended = true;
        break;
      }
      if (c != '\r') {
        expected += c;
      }
    }
    std::string bytes = raw;
    const vork::NormalizedText text =
        vork::normalize_text(bytes.data(), bytes.size());
    check(bytes.substr(0, text.size) == expected && text.text_ended == ended,
          "normalized text", round);
  }
  std::printf("%s: block scanner and normalizer agree with the bytewise ones\n",
              failures == 0 ? "ok" : "FAILED");
  return failures == 0 ? 0 : 1;
}
