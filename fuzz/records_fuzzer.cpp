// libFuzzer target for the records: the fuzzer's bytes are one list, read
// into its record as the --csv and --json faces read it (in slices, with
// the census and the header's CRC summed on the way), in pieces of a size
// the input sets. The record must hold:
//
// - the counts, lines, entries and census of the list read line by line;
// - the header its first line says, with the CRC of the rest summed here
//   bit by bit, each line ended CR LF;
// - a read failure before the end of the text as read_failed, and memory
//   that runs out as out_of_memory or no difference at all;
// - JSON that is valid UTF-8 on one line, and CSV of two rows of as many
//   cells, whose names differ and whose cells hold the record's figures;
// - node rows read from the text in memory that are those read from a
//   source line by line, as many as the list's entries, with its
//   duplicates.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "count/analysis.h"
#include "fuzz_runs.h"
#include "nodes/node_rows.h"
#include "records/census_rows.h"
#include "records/list_header.h"
#include "records/record.h"
#include "records/text_encoding.h"
#include "records/writers.h"
#include "register/phone_partitions.h"

namespace {

using namespace vork;
using namespace vork::fuzz;
using namespace vork::lists;

// Bytes from which on a list is long.
constexpr std::size_t kLongList = std::size_t{16} * 1024;

// The list read line by line with the census, as every record is held to.
struct Reference {
  AnalysisEnd end = AnalysisEnd::complete;
  Analysis analysis;
};

Reference read_by_line(std::string_view nodelist) {
  Reference reference;
  HeapAllocator heap;
  PhonePartitions phones(heap, 3, 1);
  MemorySource source(nodelist);
  const std::unique_ptr<NodelistReader> reader =
      std::make_unique<NodelistReader>(source);
  if (!phones.init_register()) {
    reference.end = AnalysisEnd::out_of_memory;
    return reference;
  }
  AnalysisOptions options;
  options.census = true;
  reference.end =
      analyse(*reader, phones.part(0), nullptr, options, reference.analysis);
  return reference;
}

// CRC-16 with polynomial 0x1021, a bit at a time.
std::uint16_t crc_by_bits(std::string_view bytes) {
  unsigned crc = 0;
  for (const char byte : bytes) {
    crc ^= static_cast<unsigned>(static_cast<unsigned char>(byte)) << 8;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000U) != 0 ? (crc << 1) ^ 0x1021U : crc << 1;
    }
  }
  return static_cast<std::uint16_t>(crc & 0xffffU);
}

std::string_view without_returns_at_end(std::string_view line) {
  while (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return line;
}

// The header as the first line states it, and the CRC of every line after
// it up to a byte 26, each ended CR LF (carriage returns before its line
// feed are part of the line end); null unless the first line begins ";A".
std::optional<ListHeader> expected_header(std::string_view nodelist) {
  constexpr std::size_t kFirstLineKept = 4096;
  std::string_view text = nodelist.substr(0, nodelist.find('\x1a'));
  const std::size_t line_feed = text.find('\n');
  const std::string_view first = text.substr(0, line_feed);
  std::optional<ListHeader> header = parse_header_line(
      without_returns_at_end(first.substr(0, kFirstLineKept)));
  if (!header) {
    return header;
  }
  if (first.size() > kFirstLineKept) {
    header->crc_stated.reset();
  }
  std::string summed;
  if (line_feed != std::string_view::npos) {
    text.remove_prefix(line_feed + 1);
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      summed.append(without_returns_at_end(text.substr(0, end)));
      summed += "\r\n";
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
  }
  header->crc_computed = crc_by_bits(summed);
  return header;
}

bool same_header(const std::optional<ListHeader>& a,
                 const std::optional<ListHeader>& b) {
  if (!a || !b) {
    return a.has_value() == b.has_value();
  }
  return a->network == b->network && a->date == b->date && a->day == b->day &&
         a->crc_stated == b->crc_stated && a->crc_computed == b->crc_computed;
}

bool same_census(const Census& a, const Census& b) {
  return a.speeds == b.speeds && a.flags == b.flags && a.zones == b.zones &&
         a.internet_entries == b.internet_entries;
}

std::string describe(const Record& record) {
  return std::string(status_name(record.status)) + " " + record.reason;
}

Record read_record(
    std::string_view nodelist, std::size_t piece,
    std::size_t fail_after = MemorySource::kNeverFails,
    std::uint64_t first_failing_allocation = FailingAllocator::kNever) {
  MemorySource source(nodelist, fail_after, piece);
  FailingAllocator allocator(first_failing_allocation);
  Record record;
  record.file = std::string(nodelist.substr(0, 16));
  read_list(source, allocator, 7, record);
  return record;
}

// The cells of an RFC 4180 table, row by row; null when it is not one.
std::optional<std::vector<std::vector<std::string>>> csv_rows(
    std::string_view csv) {
  std::vector<std::vector<std::string>> rows(1);
  std::string cell;
  for (std::size_t at = 0; at < csv.size();) {
    if (csv[at] == '"' && cell.empty()) {
      for (++at;; ++at) {
        if (at >= csv.size()) {
          return std::nullopt;
        }
        if (csv[at] == '"') {
          if (at + 1 < csv.size() && csv[at + 1] == '"') {
            cell += '"';
            ++at;
            continue;
          }
          ++at;
          break;
        }
        cell += csv[at];
      }
      if (at < csv.size() && csv[at] != ',' && csv[at] != '\r') {
        return std::nullopt;
      }
      continue;
    }
    if (csv[at] == ',') {
      rows.back().push_back(std::move(cell));
      cell.clear();
      ++at;
    } else if (csv.substr(at, 2) == "\r\n") {
      rows.back().push_back(std::move(cell));
      cell.clear();
      rows.emplace_back();
      at += 2;
    } else if (csv[at] == '"' || csv[at] == '\r' || csv[at] == '\n') {
      return std::nullopt;
    } else {
      cell += csv[at++];
    }
  }
  if (!rows.back().empty() || !cell.empty()) {
    return std::nullopt;  // the last row has no line end
  }
  rows.pop_back();
  return rows;
}

void check_csv(const Record& record) {
  const std::string csv = csv_table({&record, 1});
  require(name_to_utf8(csv) == csv, "CSV is valid UTF-8", csv);
  const auto rows = csv_rows(csv);
  require(rows && rows->size() == 2 && (*rows)[0].size() == (*rows)[1].size(),
          "CSV is a header row and a row of as many cells", csv);
  std::map<std::string, std::string> cells;
  for (std::size_t i = 0; i < (*rows)[0].size(); ++i) {
    require(cells.emplace((*rows)[0][i], (*rows)[1][i]).second,
            "every CSV column has a name of its own", csv);
  }
  require(cells["status"] == status_name(record.status), "CSV status", csv);
  if (record.status != ListStatus::ok) {
    return;
  }
  require(cells["lines"] == std::to_string(record.analysis.lines), "CSV lines",
          csv);
  if (record.header) {
    require(
        cells["crc_computed"] == std::to_string(record.header->crc_computed),
        "CSV CRC", csv);
  }
  // The census in long form: each kind's counts add up to the census's,
  // however the trimmed keys fall together, and no key stands twice.
  const Census& census = record.analysis.census;
  const auto total = [](const auto& counts) {
    std::uint64_t sum = 0;
    for (const auto& entry : counts) {
      sum += entry.second;
    }
    return sum;
  };
  const std::string long_form = census_csv_header() + census_csv_rows(record);
  const auto census_rows = csv_rows(long_form);
  require(census_rows.has_value(), "the census's long form is CSV", long_form);
  std::map<std::string, std::uint64_t> sums;
  std::set<std::pair<std::string, std::string>> keys;
  for (std::size_t i = 1; i < census_rows->size(); ++i) {
    const std::vector<std::string>& row = (*census_rows)[i];
    require(row.size() == 5, "a census row has five cells", long_form);
    require(keys.emplace(row[2], row[3]).second, "a census key stands once",
            long_form);
    sums[row[2]] += std::stoull(row[4]);
  }
  require(sums["flag"] == total(census.flags), "census flag counts", long_form);
  require(sums["speed"] == total(census.speeds), "census speed counts",
          long_form);
  require(sums["zone"] == total(census.zones), "census zone counts", long_form);
}

}  // namespace

// The rows of the text in memory, against those read from a source.
void check_node_rows(std::string_view nodelist, const Reference& reference) {
  HeapAllocator heap;
  MemorySource source(nodelist);
  nodes::NodeRows streamed(source, heap, 5);
  nodes::NodeRows in_memory(nodelist, heap, 5);
  nodes::NodeRow a;
  nodes::NodeRow b;
  std::uint64_t rows = 0;
  std::int64_t duplicates = 0;
  for (;;) {
    const bool more = streamed.next(a);
    require(more == in_memory.next(b), "as many rows from memory");
    if (!more) {
      break;
    }
    ++rows;
    duplicates += a.duplicate ? 1 : 0;
    const nodes::EntryFields& f = a.fields;
    const nodes::EntryFields& g = b.fields;
    require(a.line == b.line && a.keyword == b.keyword &&
                a.place.address() == b.place.address() &&
                a.duplicate == b.duplicate && f.number == g.number &&
                f.name == g.name && f.location == g.location &&
                f.sysop == g.sysop && f.phone == g.phone &&
                f.speed == g.speed && f.flags == g.flags,
            "a row from memory is the row from a source",
            std::to_string(a.line));
  }
  if (streamed.end() == nodes::NodeRows::End::complete &&
      in_memory.end() == nodes::NodeRows::End::complete) {
    require(rows == reference.analysis.entries &&
                duplicates == reference.analysis.dup_numbers,
            "the rows are the list's entries, its duplicates theirs");
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view nodelist = as_text(data, size);
  const unsigned char choice =
      size == 0 ? 0 : static_cast<unsigned char>(nodelist.back());
  // Pieces of 1 to 64 bytes, or of a share of a long list.
  const std::size_t piece = std::max<std::size_t>(1 + choice % 64, size / 64);

  const Reference reference = read_by_line(nodelist);
  if (reference.end == AnalysisEnd::complete) {
    check_node_rows(nodelist, reference);
  }
  const Record record = read_record(nodelist, piece);
  // A text read to its end with neither a header nor an entry is no list.
  const bool read_whole = record.status == ListStatus::ok ||
                          record.status == ListStatus::not_a_list;
  require(read_whole == (reference.end == AnalysisEnd::complete),
          "the record reads as line by line", describe(record));
  if (record.status == ListStatus::not_a_list) {
    require(reference.analysis.entries == 0 && !record.header,
            "a text that is no list has no entries and no header",
            describe(record));
    return 0;
  }
  if (record.status == ListStatus::ok) {
    const Analysis& got = record.analysis;
    const Analysis& expected = reference.analysis;
    require(
        got.ctrs == expected.ctrs && got.dup_numbers == expected.dup_numbers,
        "the record's counts are line by line's");
    require(got.lines == expected.lines && got.entries == expected.entries,
            "the record's lines and entries are line by line's");
    require(same_census(got.census, expected.census),
            "the record's census is line by line's");
    require(same_header(record.header, expected_header(nodelist)),
            "the header and the CRC of the rest", describe(record));
  }

  const std::string line = json_line(record);
  require(name_to_utf8(line) == line, "JSON is valid UTF-8", line);
  require(line.find('\n') == line.size() - 1, "JSON on one line", line);
  check_csv(record);

  // A long list is read once more, not twice: to a read failure or with
  // too little memory, as its length says.
  const bool long_list = size > kLongList;
  if (!long_list || size % 2 == 0) {
    const Record failed =
        read_record(nodelist, piece, readable_bytes(nodelist) / 2);
    require(failed.status == ListStatus::read_failed,
            "a read failure before the end is read_failed", describe(failed));
  }
  if (long_list && size % 2 == 0) {
    return 0;
  }

  // Allocations fail from one of the first few on: out of memory, or no
  // difference.
  const Record starved =
      read_record(nodelist, piece, MemorySource::kNeverFails, 1 + choice % 8);
  require(starved.status == ListStatus::out_of_memory ||
              (starved.status == record.status &&
               starved.analysis.ctrs == record.analysis.ctrs &&
               starved.analysis.dup_numbers == record.analysis.dup_numbers),
          "an allocation that fails is out of memory or no matter",
          describe(starved));
  return 0;
}
