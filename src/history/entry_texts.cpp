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

namespace {

class Digest {
 public:
  // Eight bytes at a time, each word mixed in by a multiplication, 64 bits
  // wide on every build; a text's length goes in after it, so that no two
  // ways of cutting the same bytes into texts meet.
  void add(std::string_view text) {
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + at, 8);
      mix(word);
    }
    if (at < text.size()) {
      std::uint64_t word = 0;
      for (std::size_t i = 0; at + i < text.size(); ++i) {
        word |= std::uint64_t{static_cast<unsigned char>(text[at + i])}
                << (8 * i);
      }
      mix(word);
    }
    mix(text.size());
  }
  std::uint64_t value() const { return hash_; }

 private:
  void mix(std::uint64_t word) {
    hash_ = (hash_ ^ word) * 0x9E3779B97F4A7C15ULL;
    hash_ ^= hash_ >> 32;
  }

  std::uint64_t hash_ = 0x243F6A8885A308D3ULL;
};

}  // namespace

std::uint64_t entry_digest(const nodes::EntryFields& fields) {
  // The fields from the name to the flags stand one after another in the
  // line, a comma between each two: the stretch from the name to the end of
  // the last one not empty holds them all, and is the same for two entries
  // exactly when their fields are (a field missing reads as empty).
  const std::string_view followed[] = {fields.name,  fields.location,
                                       fields.sysop, fields.phone,
                                       fields.speed, fields.flags};
  std::string_view stretch;
  for (auto field = std::rbegin(followed); field != std::rend(followed);
       ++field) {
    if (!field->empty()) {
      stretch = {fields.name.data(),
                 static_cast<std::size_t>(field->data() + field->size() -
                                          fields.name.data())};
      break;
    }
  }
  Digest digest;
  digest.add(nodes::keyword_spelling(fields.keyword));
  digest.add(stretch);
  return digest.value();
}

}  // namespace vork::history
