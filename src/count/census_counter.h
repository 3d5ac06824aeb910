#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "count/analysis.h"
#include "text/text_cutter.h"

namespace vork {

// Counts the census of entries as `take_census` does, into tables of its
// own that hold each text in place, without a string made for every
// field; an entry found to be a duplicate later is taken back. The counts
// go to a Census at the end. The fields' texts must be readable for 40
// bytes from their start, as a slice's text is.
//
// Each table keeps at most kCensusTextsKept texts (the internet flags
// besides): a text met when its table is full is not counted, and the
// census says it is not whole.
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

  // Texts, each given a number in the order they are first met.
  class TextNumbers {
   public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // The number of `key`: a new one, size() before the call, when it was
    // not met before.
    std::uint32_t number_of(const Key& key);
    // The number of `key`, or kNone when it was not met.
    std::uint32_t find(const Key& key) const;
    const Key& key(std::uint32_t number) const { return keys_[number]; }
    std::size_t size() const { return keys_.size(); }
    void clear();

   private:
    struct Slot {
      std::uint64_t hash = 0;
      std::uint32_t number = kNone;  // kNone: a free slot
    };
    void grow();
    std::vector<Slot> slots_;
    std::vector<Key> keys_;
  };

  // The number a flag field's text counts as, or kNone: capitals, up to a
  // colon, nothing for an empty one or one there is no room for. Worked
  // out once for each text met, while there is room to remember it.
  std::uint32_t flag_of(const Key& field);
  // The number of a flag in capitals, or kNone when there is no room for it.
  std::uint32_t flag_in_capitals(const Key& flag);

  // The numbers of the last short texts met, by place: most speeds and
  // flags are a word or less, and the same few over and over, so one look
  // here most often spares the tables.
  class ShortTexts {
   public:
    // Whether a number is remembered for `text` (at most a word), and
    // which; `word` and `place` are where to remember it otherwise.
    bool find(std::string_view text, std::uint32_t& number, std::uint64_t& word,
              std::size_t& place) const;
    void remember(std::uint64_t word, std::size_t length, std::size_t place,
                  std::uint32_t number) {
      slots_[place] = {word, static_cast<std::uint32_t>(length), number};
    }
    void clear() { slots_.fill({}); }

   private:
    struct Slot {
      std::uint64_t word = 0;
      std::uint32_t length = UINT32_MAX;  // no text has this length
      std::uint32_t number = 0;
    };
    static constexpr unsigned kPlaceBits = 9;
    std::array<Slot, std::size_t{1} << kPlaceBits> slots_{};
  };

  // The number of a speed text, and of what a flag field counts as; kNone
  // for a text not counted.
  std::uint32_t speed_number(std::string_view text);
  std::uint32_t flag_number(std::string_view text);

  void flush_zone();

  TextNumbers speeds_;  // speed fields as they stand
  std::vector<std::int64_t> speed_counts_;
  TextNumbers fields_;  // flag fields as they stand
  std::vector<std::uint32_t> flag_of_field_;
  TextNumbers flags_;  // what flag fields count as
  std::vector<std::int64_t> flag_counts_;
  // By flag number: an internet node's flag (IBN, INA, ...).
  std::vector<bool> flag_is_internet_;
  std::int64_t internet_entries_ = 0;
  ShortTexts short_speeds_;
  ShortTexts short_fields_;
  std::map<std::int32_t, std::int64_t> zones_;
  // Entries come zone after zone: the current one is counted apart.
  std::int32_t zone_ = 0;
  std::int64_t zone_count_ = 0;
  bool truncated_ = false;  // a text or zone was met with no room for it
};

}  // namespace vork
