#pragma once

#include <cstdint>

namespace vork::lists {

// The list CRC (CRC-16, polynomial 0x1021, starting from 0) of two texts
// one after the other, from the CRC of each and the length of the second:
// the CRC of A then B is A's CRC times x^(8 |B|), modulo the polynomial,
// plus B's CRC. So the slices of a list can be summed apart and joined.
class CrcJoin {
 public:
  static std::uint16_t join(std::uint16_t first, std::uint16_t second,
                            std::uint64_t second_length) {
    return static_cast<std::uint16_t>(
        times(first, power_of_x(8 * second_length)) ^ second);
  }

 private:
  static constexpr std::uint32_t kPolynomial = 0x1021;

  // a times b, modulo the polynomial.
  static std::uint16_t times(std::uint16_t a, std::uint16_t b) {
    std::uint32_t product = 0;
    for (int bit = 15; bit >= 0; --bit) {
      product <<= 1;
      if ((product & 0x10000U) != 0) {
        product ^= 0x10000U | kPolynomial;
      }
      if (((b >> bit) & 1U) != 0) {
        product ^= a;
      }
    }
    return static_cast<std::uint16_t>(product);
  }

  // x^n modulo the polynomial.
  static std::uint16_t power_of_x(std::uint64_t n) {
    std::uint16_t result = 1;
    std::uint16_t square = 2;  // x
    for (; n > 0; n >>= 1) {
      if ((n & 1U) != 0) {
        result = times(result, square);
      }
      square = times(square, square);
    }
    return result;
  }
};

}  // namespace vork::lists
