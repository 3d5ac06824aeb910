/*
 * Builds a field table directly from given texts, without reading a list.
 */
#pragma once

#include <initializer_list>
#include <string_view>

#include "text/nodelist_reader.h"

namespace vork::testing_support {

// A field table holding `fields` as fields 1 onward.
inline FieldTable make_fields(std::initializer_list<std::string_view> fields) {
  FieldTable table;
  int number = 0;
  for (std::string_view text : fields) {
    Feilds& field = table.f[++number];
    // The length is kept in eight bits, so a text may have at most 255 bytes.
    field.length = static_cast<std::uint8_t>(text.size());
    text.copy(field.text.data(), text.size());
  }
  table.last_field = number;
  return table;
}

}  // namespace vork::testing_support
