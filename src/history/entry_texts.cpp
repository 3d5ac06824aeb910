#include "history/entry_texts.h"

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
  // FNV-1a, 64 bits wide on every build; a field's end goes in as a byte no
  // field holds (a zero byte ends what is read of a line).
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const std::string_view field : fields) {
    for (const char c : field) {
      hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    }
    hash = hash * 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace vork::history
