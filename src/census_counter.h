#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "analysis.h"
#include "text_cutter.h"

namespace vork {

// Counts the census of entries as `take_census` does, into tables of its
// own that hold each text in place, without a string made for every
// field; an entry found to be a duplicate later is taken back. The counts
// go to a Census at the end. The fields' texts must be readable for 40
// bytes from their start, as a slice's text is.
class CensusCounter {
 public:
  // Counts the entry (`delta` 1) or takes it back (-1).
  void count(const EntryCut& entry, std::int32_t zone, std::int64_t delta);

  // Adds the counts to `census` and starts again from none.
  void move_into(Census& census);

 private:
  // A text of at most kFieldCapacity bytes, zero after its end, so that
  // texts compare and hash as five words.
  struct Key {
    std::array<std::uint64_t, 5> words;
    std::size_t length;

    // Unset, for arrays of keys filled as they are needed.
    Key() {}  // NOLINT(cppcoreguidelines-pro-type-member-init)
    // The text's bytes, read as whole words (all 40 must be readable).
    explicit Key(std::string_view text);
    // The same with letters a to z made capitals.
    static Key in_capitals(std::string_view text);
    std::string_view text() const {
      return {reinterpret_cast<const char*>(words.data()), length};
    }
    bool operator==(const Key& other) const {
      std::uint64_t differ = length ^ other.length;
      for (std::size_t i = 0; i < words.size(); ++i) {
        differ |= words[i] ^ other.words[i];
      }
      return differ == 0;
    }
    std::uint64_t hash() const;
  };
  static_assert(sizeof(Key::words) > kFieldCapacity);

  // Texts and their counts, in an open-addressing table.
  class TextCounts {
   public:
    void add(const Key& key, std::uint64_t hash, std::int64_t delta);
    void move_into(vork::TextCounts& counts);

   private:
    struct Slot {
      Key key;
      std::int64_t count = 0;
      bool used = false;
    };
    void grow();
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
  };

  void flush_zone();

  TextCounts speeds_;
  TextCounts flags_;
  std::map<std::int32_t, std::int64_t> zones_;
  // Entries come zone after zone: the current one is counted apart.
  std::int32_t zone_ = 0;
  std::int64_t zone_count_ = 0;
  std::int64_t internet_entries_ = 0;
};

}  // namespace vork
