#include "engine/in_turn_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/slice_memory.h"
#include "text/text_normalizer.h"

namespace vork {

AnalysisEnd read_in_turn(ByteSource& source, SlicedPass& pass,
                         Allocator& allocator, const SliceSettings& settings) {
  const std::size_t capacity = std::max<std::size_t>(settings.slice_bytes, 1);
  AllocatedBlock block;
  SliceWork work;
  if (!block.allocate(allocator, capacity + 2 * kPage + kTextRoom) ||
      !work.reserve(allocator, capacity, pass.phones().parts())) {
    return AnalysisEnd::out_of_memory;
  }
  // Most sources read on from where they were opened, at offset 0: the
  // bytes read so far tell where the next read stands in the file.
  std::uint64_t read_so_far = 0;
  char* text = matching_page_offset(block, 0);
  std::size_t kept = 0;  // normalized bytes at the front of the text
  for (;;) {
    bool at_end = false;
    bool failed = false;
    while (kept < capacity) {
      const long got = source.read(text + kept, capacity - kept);
      if (got <= 0) {
        (got < 0 ? failed : at_end) = true;
        break;
      }
      read_so_far += static_cast<std::uint64_t>(got);
      const NormalizedText normalized =
          normalize_text(text + kept, static_cast<std::size_t>(got));
      kept += normalized.size;
      if (normalized.text_ended) {
        at_end = true;
        break;
      }
    }
    // Whole lines only, unless the text has ended.
    std::size_t size = kept;
    if (!at_end) {
      const void* line_feed = kept == 0 ? nullptr : ::memrchr(text, '\n', kept);
      size = line_feed == nullptr
                 ? 0
                 : static_cast<std::size_t>(
                       static_cast<const char*>(line_feed) - text) +
                       1;
      if (size == 0 && !failed) {
        // One line fills the whole buffer.
        HeadThenRest rest({text, kept}, source);
        return pass.go_on_by_line(rest);
      }
    }
    const char after = text[size];
    text[size] = '\0';
    work.cut(text, size, pass.phones(), pass.location(), pass.census());
    Counters taken{};
    if (!settle_all(work, pass, taken)) {
      return AnalysisEnd::out_of_memory;
    }
    pass.take(work);
    pass.add(taken);
    if (at_end || failed) {
      pass.finish();
      return failed ? AnalysisEnd::read_failure : AnalysisEnd::complete;
    }
    text[size] = after;
    // The rest of the last line goes where the next read lands at its
    // offset in the file.
    kept -= size;
    char* const next = matching_page_offset(block, read_so_far - kept);
    std::memmove(next, text + size, kept);
    text = next;
  }
}

}  // namespace vork
