/*
 * Turns a stretch of a file into whole lines, cut into a SliceWork. read_slice fills the buffer
 * through read_range, finds where the first line begins and the last one ends, normalizes the
 * bytes between in place and hands them to `work`. Neighbouring slices look for line feeds by
 * matching rules, so a line at their border goes to one of them and not to both.
 */
#include "engine/slice_reader.h"

#include <algorithm>
#include <cstring>

#include "engine/slice_memory.h"
#include "text/text_normalizer.h"

namespace vork {
namespace {

// Bytes read at a time past a slice's nominal end while its last line goes
// on: lines are short, so this is most often read once.
constexpr std::size_t kReachPiece = 4096;

// A read that got all it wanted sets neither flag, even if it stopped exactly at the end of the
// file.
struct Filled {
  std::size_t got = 0;
  bool at_end = false;
  bool failed = false;
};

// Reads `want` bytes from `offset` on, or as many as there are.
Filled read_range(PositionalSource& source, std::uint64_t offset, char* into,
                  std::size_t want) {
  Filled filled;
  while (filled.got < want) {
    const long got = source.read_at(into + filled.got, want - filled.got,
                                    offset + filled.got);
    if (got <= 0) {
      (got < 0 ? filled.failed : filled.at_end) = true;
      break;
    }
    filled.got += static_cast<std::size_t>(got);
  }
  return filled;
}

}  // namespace

SliceRead read_slice(PositionalSource& source, std::uint64_t begin,
                     std::uint64_t end, bool last, const AllocatedBlock& room,
                     std::size_t capacity, const PhonePartitions& phones,
                     SliceWork& work) {
  SliceRead outcome;
  // With 3 bytes left for four slices the cuts are 0, 0, 1, 2 and 3: the first stretch is empty,
  // and going on would wrap `limit - 1` below.
  if (!last && begin == end) {
    outcome.end = SliceEnd::empty;
    work.cut(room.as<char>(), 0, phones, {}, nullptr);
    return outcome;
  }
  // The byte before tells whether a line begins right at `begin`: for 100, a line feed at 99 makes
  // `first` 1.
  const std::uint64_t read_from = begin == 0 ? 0 : begin - 1;
  const std::size_t limit =
      last ? capacity : static_cast<std::size_t>(end - read_from);
  // Read from the start of the page, so that the bytes land at their
  // offset in it; the bytes before `read_from` are passed over.
  const std::size_t skip = static_cast<std::size_t>(read_from % kPage);
  char* const page = matching_page_offset(room, 0);
  char* const raw = page + skip;
  Filled filled = read_range(source, read_from - skip, page, skip + limit);
  std::size_t got = filled.got > skip ? filled.got - skip : 0;

  // Where its first line begins.
  std::size_t first = 0;
  if (begin != 0) {
    const std::size_t before = std::min(got, limit);
    // The last byte is left out: in a stretch from 100 to 200, a line feed at 199 starts the next
    // slice's first line.
    const void* line_feed =
        before > 1 ? std::memchr(raw, '\n', before - 1) : nullptr;
    if (line_feed == nullptr) {
      outcome.end = filled.failed            ? SliceEnd::read_failure
                    : last && !filled.at_end ? SliceEnd::overflow
                                             : SliceEnd::empty;
      work.cut(raw, 0, phones, {}, nullptr);
      return outcome;
    }
    first =
        static_cast<std::size_t>(static_cast<const char*>(line_feed) - raw) + 1;
  }

  // Where its last line ends.
  std::size_t past = got;
  SliceEnd how = SliceEnd::open;
  if (last) {
    how = filled.failed   ? SliceEnd::read_failure
          : filled.at_end ? SliceEnd::file_end
                          : SliceEnd::overflow;
  } else {
    std::size_t scanned = std::min(limit - 1, got);
    for (;;) {
      // New bytes are searched before the flags are looked at, so a line feed found in a read that
      // fell short still leaves the slice open.
      if (const void* line_feed =
              got > scanned ? std::memchr(raw + scanned, '\n', got - scanned)
                            : nullptr) {
        past = static_cast<std::size_t>(static_cast<const char*>(line_feed) -
                                        raw) +
               1;
        break;
      }
      scanned = got;
      past = got;
      if (filled.failed || filled.at_end || got == capacity) {
        how = filled.failed   ? SliceEnd::read_failure
              : filled.at_end ? SliceEnd::file_end
                              : SliceEnd::overflow;
        break;
      }
      filled = read_range(source, read_from + got, raw + got,
                          std::min(kReachPiece, capacity - got));
      got += filled.got;
    }
  }
  // Taken from the raw bytes, as normalizing may change the size.
  outcome.text_end = read_from + past;

  char* const text = raw + first;
  const NormalizedText normalized = normalize_text(text, past - first);
  std::size_t size = normalized.size;
  // This goes first: once the text has ended, a failure or overflow behind it no longer matters.
  if (normalized.text_ended) {
    how = SliceEnd::text_end;
  } else if (how == SliceEnd::read_failure) {
    // Drops the line that the failure broke off: "ab\ncd" keeps 3 bytes.
    const void* line_feed = size == 0 ? nullptr : ::memrchr(text, '\n', size);
    size = line_feed == nullptr
               ? 0
               : static_cast<std::size_t>(static_cast<const char*>(line_feed) -
                                          text) +
                     1;
  } else if (how == SliceEnd::overflow) {
    size = 0;
  }
  outcome.end = how;
  text[size] = '\0';
  work.cut(text, size, phones, {}, nullptr);
  return outcome;
}

}  // namespace vork
