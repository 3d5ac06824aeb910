#pragma once

#include <optional>

#include "diffs/line_sink.h"
#include "diffs/nodediff.h"
#include "records/list_header.h"
#include "text/byte_source.h"

namespace vork::lists {

// One diff applied, and what the rebuilt list's first line says of it.
struct RebuildStep {
  ApplyResult applied;
  // The rebuilt list's header with the CRC of its text; null unless its
  // first line begins ";A".
  std::optional<ListHeader> header;

  // False only when the first line states a CRC the text does not have.
  bool crc_matches() const {
    return !header || header->crc_ok().value_or(true);
  }
};

// Applies `diff` to `older` into `newer` and sums the rebuilt text on the
// way; the header is left null when applying failed.
RebuildStep rebuild_step(ByteSource& older, ByteSource& diff, LineSink& newer);

}  // namespace vork::lists
