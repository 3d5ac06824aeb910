/*
 * Runs one list through the analysis and files the outcome in its record. read_list wraps the
 * source in a SummingSource, so the bytes analyse_list pulls also feed the header's CRC and the
 * place counts. How the analysis ended then decides the status and which other fields are filled.
 */
#include "records/record.h"

#include "engine/list_analysis.h"
#include "records/summing_source.h"

namespace vork::lists {

std::string list_name(const Record& record) {
  return record.member ? record.file + " (" + *record.member + ")"
                       : record.file;
}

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
    case ListStatus::not_a_list:
      return "not_a_list";
  }
  return "ok";
}

void read_list(ByteSource& source, Allocator& allocator, std::uint64_t seed,
               Record& record) {
  SummingSource summing(source);
  AnalysisSetup setup;
  setup.allocator = &allocator;
  setup.hash_seed = seed;
  setup.census = true;
  // Many lists are read at once, one on each thread: each in turn.
  setup.jobs = 1;
  record.analysis = analyse_list(summing, nullptr, setup);
  switch (record.analysis.end) {
    case AnalysisEnd::complete:
      record.status = ListStatus::ok;
      // Both calls finish their counters, so they may come only after the analysis has read the
      // text to its end. On a failure, header and places stay as the caller left them.
      record.header = summing.header();
      record.places = summing.places();
      // An empty file, a picture or a README reads as a list of no entries.
      if (!record.header && record.analysis.entries == 0) {
        record.status = ListStatus::not_a_list;
        record.reason = "neither a ;A first line nor an entry";
      }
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
