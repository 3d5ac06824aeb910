/*
 * Feeds each piece read from the inner source to the CRC summer and the place counter before
 * handing it on.
 */
#include "records/summing_source.h"

namespace vork::lists {

long SummingSource::read(char* buffer, std::size_t capacity) {
  const long got = inner_.read(buffer, capacity);
  if (got > 0) {
    const std::string_view bytes(buffer, static_cast<std::size_t>(got));
    summer_.add(bytes);
    places_.add(bytes);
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

PlaceCounts SummingSource::places() {
  // PlaceCounter::finish empties its nets, so it runs once and a second call here gives empty
  // counts.
  if (places_finished_) {
    return {};
  }
  places_finished_ = true;
  return places_.finish();
}

}  // namespace vork::lists
