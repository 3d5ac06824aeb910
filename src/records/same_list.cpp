/*
 * Finds records that hold the same list by comparing a key built from header, CRC and analysis
 * counts. name_earlier takes a run record by record and only marks the later copy, while
 * one_of_each_list takes the whole set and drops the duplicates.
 */
#include "records/same_list.h"

namespace vork::lists {

std::string record_name(const Record& record) {
  return record.member ? record.file + ":" + *record.member : record.file;
}

std::optional<SameLists::Key> SameLists::key_of(const Record& record) {
  // Without a ";A" line there is no CRC to tell two lists apart by.
  if (record.status != ListStatus::ok || !record.header) {
    return std::nullopt;
  }
  const ListHeader& header = *record.header;
  return Key{header.network,       header.date,         header.day,
             header.crc_stated,    header.crc_computed, record.analysis.entries,
             record.analysis.lines};
}

void SameLists::name_earlier(Record& record) {
  const std::optional<Key> key = key_of(record);
  if (!key) {
    return;
  }
  // try_emplace leaves an existing name alone, so a third copy names the first record, not the
  // second.
  const auto [first, inserted] = firsts_.try_emplace(*key, record_name(record));
  if (!inserted) {
    record.same_as = first->second;
  }
}

std::vector<Record> one_of_each_list(std::vector<Record> records) {
  // Where each list is kept.
  std::map<SameLists::Key, std::size_t> kept;
  std::vector<char> dropped(records.size(), 0);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::optional<SameLists::Key> key = SameLists::key_of(records[i]);
    if (!key) {
      continue;
    }
    const auto [at, inserted] = kept.try_emplace(*key, i);
    if (inserted) {
      continue;
    }
    // With "b.txt" before "a.txt", the kept place moves to "a.txt" and "b.txt" is dropped; on
    // equal names the earlier record stays.
    if (record_name(records[i]) < record_name(records[at->second])) {
      dropped[at->second] = 1;
      at->second = i;
    } else {
      dropped[i] = 1;
    }
  }
  std::vector<Record> once;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (dropped[i] == 0) {
      once.push_back(std::move(records[i]));
    }
  }
  return once;
}

}  // namespace vork::lists
