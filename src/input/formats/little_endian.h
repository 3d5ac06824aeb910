#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Numbers stored lowest byte first, as every archive format read here
// stores them.
namespace vork::lists::little_endian {

// The number in the `width` bytes (at most 8) at `bytes`.
template <class Byte>
constexpr std::uint64_t value(const Byte* bytes, std::size_t width) {
  static_assert(sizeof(Byte) == 1);
  std::uint64_t number = 0;
  for (std::size_t i = width; i-- > 0;) {
    number = (number << 8) | static_cast<std::uint8_t>(bytes[i]);
  }
  return number;
}

template <class Byte>
constexpr std::uint16_t u16(const Byte* bytes) {
  return static_cast<std::uint16_t>(value(bytes, 2));
}

template <class Byte>
constexpr std::uint32_t u32(const Byte* bytes) {
  return static_cast<std::uint32_t>(value(bytes, 4));
}

// The number in the `width` bytes (at most 8) at `offset` of `bytes`; none
// when they are not all there.
constexpr std::optional<std::uint64_t> at(std::string_view bytes,
                                          std::size_t offset,
                                          std::size_t width) {
  if (width > 8 || offset > bytes.size() || bytes.size() - offset < width) {
    return std::nullopt;
  }
  return value(bytes.data() + offset, width);
}

}  // namespace vork::lists::little_endian
