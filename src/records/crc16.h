#pragma once

#include <cstdint>
#include <string_view>

namespace vork::lists {

// CRC-16, polynomial 0x1021, as the network's tools sum a list.
std::uint16_t crc16(std::uint16_t crc, std::string_view bytes);

}  // namespace vork::lists
