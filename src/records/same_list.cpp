#include "records/same_list.h"

namespace vork::lists {

std::string record_name(const Record& record) {
  return record.member ? record.file + ":" + *record.member : record.file;
}

void SameLists::name_earlier(Record& record) {
  // Without a ";A" line there is no CRC to tell two lists apart by.
  if (record.status != ListStatus::ok || !record.header) {
    return;
  }
  const ListHeader& header = *record.header;
  const Key key{header.network,       header.date,
                header.day,           header.crc_stated,
                header.crc_computed,  record.analysis.entries,
                record.analysis.lines};
  const auto [first, inserted] = firsts_.try_emplace(key, record_name(record));
  if (!inserted) {
    record.same_as = first->second;
  }
}

}  // namespace vork::lists
