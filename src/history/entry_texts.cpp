#include "history/entry_texts.h"

#include <cstring>

#include "records/text_encoding.h"

namespace vork::history {

EntryViews views_of(const nodes::EntryFields& fields) {
  return {nodes::keyword_spelling(fields.keyword),
          fields.name,
          fields.location,
          fields.sysop,
          fields.phone,
          fields.speed,
          fields.flags};
}

EntryTexts utf8_texts(const EntryViews& raw) {
  EntryTexts texts;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    texts[i] = lists::list_to_utf8(raw[i]);
  }
  return texts;
}

std::uint64_t digest_of(const EntryViews& fields) {
  // Eight bytes at a time, each word mixed in by a multiplication, 64 bits
  // wide on every build; a field's length goes in after it, so that no two
  // ways of cutting the same bytes into fields meet.
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
  std::uint64_t hash = 0x243F6A8885A308D3ULL;
  const auto mix = [&hash](std::uint64_t word) {
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 32;
  };
  for (const std::string_view field : fields) {
    std::size_t at = 0;
    for (; at + 8 <= field.size(); at += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, field.data() + at, 8);
      mix(word);
    }
    if (at < field.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, field.data() + at, field.size() - at);
      mix(word);
    }
    mix(field.size());
  }
  return hash;
}

}  // namespace vork::history
