/*
 * Turns one byte source into a filled record. The source is wrapped so that the header can be
 * taken from the bytes as they pass through, then reader and phone register are handed to the
 * analysis, whose end decides the record's status.
 */
#include "lists/record.h"

#include <memory>
#include <new>

#include "nodelist_reader.h"
#include "phone_register.h"

namespace vork::lists {

std::string_view status_name(ListStatus status) {
  switch (status) {
    case ListStatus::ok:
      return "ok";
    case ListStatus::open_failed:
      return "open_failed";
    case ListStatus::read_failed:
      return "read_failed";
    case ListStatus::out_of_memory:
      return "out_of_memory";
    case ListStatus::diff_failed:
      return "diff_failed";
  }
  return "ok";
}

void read_list(ByteSource& source, Allocator& allocator, std::uint64_t seed,
               Record& record) {
  SummingSource summing(source);
  PhoneRegister phones(allocator, seed);
  const std::unique_ptr<NodelistReader> reader(new (std::nothrow)
                                                   NodelistReader(summing));
  // The non-throwing new gives null on failure, so lack of memory here becomes a status like the
  // one the analysis reports, not an exception.
  if (!reader || !phones.init_register()) {
    record.status = ListStatus::out_of_memory;
    record.reason = "out of memory";
    return;
  }
  AnalysisOptions options;
  options.census = true;
  switch (analyse(*reader, phones, nullptr, options, record.analysis)) {
    case AnalysisEnd::complete:
      record.status = ListStatus::ok;
      // The header is stored only after a complete read; a failed one leaves that field as the
      // caller passed it.
      record.header = summing.header();
      return;
    case AnalysisEnd::read_failure:
      record.status = ListStatus::read_failed;
      record.reason = source.failure_reason();
      return;
    case AnalysisEnd::out_of_memory:
      record.status = ListStatus::out_of_memory;
      record.reason = "out of memory";
      return;
  }
}

}  // namespace vork::lists
