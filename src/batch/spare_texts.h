#pragma once

#include <cstddef>
#include <string>

namespace vork::lists {

// Strings whose memory is kept, once a list is done with, for the next
// list read or written: a run of many lists then takes fresh memory from
// the system for the first few alone, and fresh pages cost more than
// reading a list into them. What is kept is bounded, in strings and in
// bytes; the strings given back beyond that are freed.

// An empty string, with room for `size` bytes where a kept one has it;
// otherwise a new one (with no room: the caller reserves what it needs).
std::string take_spare_text(std::size_t size);

// Keeps `text`'s memory for a later take, or frees it.
void give_spare_text(std::string&& text);

}  // namespace vork::lists
