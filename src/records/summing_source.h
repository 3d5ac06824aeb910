#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "records/list_header.h"
#include "records/list_summer.h"
#include "records/place_counter.h"
#include "text/byte_source.h"

namespace vork::lists {

// A byte source that passes another's bytes through unchanged and sums them
// on the way, so that one pass both analyses a list and checks its CRC, and
// counts its entries by keyword and place.
class SummingSource final : public ByteSource {
 public:
  explicit SummingSource(ByteSource& inner) : inner_(inner) {}
  long read(char* buffer, std::size_t capacity) override;
  std::string failure_reason() const override {
    return inner_.failure_reason();
  }

  // After the text has been read to its end.
  std::optional<ListHeader> header();
  PlaceCounts places();

 private:
  ByteSource& inner_;
  ListSummer summer_;
  PlaceCounter places_;
  bool finished_ = false;
  bool places_finished_ = false;
};

}  // namespace vork::lists
