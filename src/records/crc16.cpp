/*
 * Computes a CRC-16 with polynomial 0x1021, high bit first, from tables built at compile time. The
 * running value is passed in and returned, so a text can be summed in pieces.
 */
#include "records/crc16.h"

#include <array>

namespace vork::lists {
namespace {

// kCrcTables[k][x]: the CRC of byte x followed by k zero bytes, so that
// eight bytes are summed with eight lookups and no dependency between them.
constexpr std::array<std::array<std::uint16_t, 256>, 8> kCrcTables = [] {
  std::array<std::array<std::uint16_t, 256>, 8> tables{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned crc = byte << 8;
    for (int bit = 0; bit < 8; ++bit) {
      // Byte 1 starts as 0x0100, reaches 0x8000 after seven shifts and becomes 0x1021 on the
      // eighth, once the cast drops the bit above.
      crc = (crc & 0x8000U) != 0 ? (crc << 1) ^ 0x1021U : crc << 1;
    }
    tables[0][byte] = static_cast<std::uint16_t>(crc);
  }
  for (std::size_t k = 1; k < tables.size(); ++k) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      const unsigned previous = tables[k - 1][byte];
      tables[k][byte] = static_cast<std::uint16_t>((previous << 8) ^
                                                   tables[0][previous >> 8]);
    }
  }
  return tables;
}();

}  // namespace

std::uint16_t crc16(std::uint16_t crc, std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t size = bytes.size();
  const auto& t = kCrcTables;
  for (; size >= 8; size -= 8, p += 8) {
    // The old crc overlaps only the first two bytes. p[0] has seven bytes after it and so uses
    // t[7]; p[7] has none and uses t[0].
    crc = static_cast<std::uint16_t>(
        t[7][(crc >> 8) ^ p[0]] ^ t[6][(crc & 0xffU) ^ p[1]] ^ t[5][p[2]] ^
        t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
  }
  for (; size > 0; --size, ++p) {
    crc = static_cast<std::uint16_t>((crc << 8) ^
                                     t[0][((crc >> 8) ^ *p) & 0xffU]);
  }
  return crc;
}

}  // namespace vork::lists
