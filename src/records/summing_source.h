#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "records/list_header.h"
#include "records/list_summer.h"
#include "text/byte_source.h"

namespace vork::lists {

// A byte source that passes another's bytes through unchanged and sums them
// on the way, so that one pass both analyses a list and checks its CRC.
class SummingSource final : public ByteSource {
 public:
  explicit SummingSource(ByteSource& inner) : inner_(inner) {}
  long read(char* buffer, std::size_t capacity) override;
  std::string failure_reason() const override {
    return inner_.failure_reason();
  }

  // After the text has been read to its end.
  std::optional<ListHeader> header();

 private:
  ByteSource& inner_;
  ListSummer summer_;
  bool finished_ = false;
};

}  // namespace vork::lists
