#include "records/summing_source.h"

namespace vork::lists {

long SummingSource::read(char* buffer, std::size_t capacity) {
  const long got = inner_.read(buffer, capacity);
  if (got > 0) {
    summer_.add({buffer, static_cast<std::size_t>(got)});
  }
  return got;
}

std::optional<ListHeader> SummingSource::header() {
  if (!finished_) {
    summer_.finish();
    finished_ = true;
  }
  return header_of(summer_);
}

}  // namespace vork::lists
