// libFuzzer target: one whole run of vork, in memory, on the fuzzer's bytes
// as the nodelist, and the properties every run must have.

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "classic/driver.h"
#include "count/report_items.h"
#include "input/archive_source.h"
#include "input/file_kind.h"
#include "records/record.h"
#include "records/text_encoding.h"
#include "records/writers.h"

namespace {

using namespace vork;

constexpr std::string_view kBanner =
    "\x1b[H\x1b[J"
    "                         VORK v1.00 - Nodelist Analizer!\n"
    "          Modem speed and capability statistics for FidoNet nodelists\n"
    "                              Portable C++ edition\n"
    "\n";
constexpr std::string_view kProgress =
    "Working on Zone:   0  Region:   0  Net:     0";
constexpr std::string_view kOutOfMemory = "\nvork:  Out of memory!\n";
constexpr std::string_view kReadError = "\nvork:  Error reading fuzz.nl!\n";

[[noreturn]] void fail(const char* what, const std::string& output) {
  std::fprintf(stderr, "property broken: %s\noutput:\n%s\n", what,
               output.c_str());
  std::abort();
}

void require(bool holds, const char* what, const std::string& output) {
  if (!holds) {
    fail(what, output);
  }
}

struct Result {
  int status;
  std::string output;
  RunTotals totals;
};

// How a run reads: by default in slices on one thread, as `vork --jobs 1`
// reads a pipe.
struct Reading {
  Engine engine = Engine::slices;
  bool positional = false;
  unsigned jobs = 1;
  SliceSettings slicing{};
};

Reading reference_reading() {
  Reading reading;
  reading.engine = Engine::reference;
  return reading;
}

// Slices cut small, where the input says, read by several threads at once.
Reading threaded_reading(std::string_view nodelist) {
  Reading reading;
  reading.positional = true;
  reading.jobs = 3;
  const unsigned char first = nodelist.empty() ? 0 : nodelist.front();
  const unsigned char last = nodelist.empty() ? 0 : nodelist.back();
  reading.slicing.slice_bytes = 1 + first % 61;
  reading.slicing.line_reach = last % 3 == 0 ? 1 : 1 + last % 97;
  reading.slicing.bytes_per_thread = 1;
  return reading;
}

// Small slices read in turn.
Reading turned_reading(std::string_view nodelist) {
  Reading reading;
  reading.slicing.slice_bytes = 1 + nodelist.size() % 37;
  return reading;
}

Result run(std::string_view nodelist, std::uint64_t first_failing_allocation,
           std::size_t fail_reading_after, std::uint64_t seed,
           bool terminal = false, const Reading& reading = {}) {
  CapturingConsole console(terminal);
  FailingAllocator allocator(first_failing_allocation);
  MemoryOpener files(nodelist, fail_reading_after, reading.positional);
  Result result{};
  RunEnvironment environment{console, allocator, files, seed, &result.totals};
  environment.engine = reading.engine;
  environment.jobs = reading.jobs;
  environment.slicing = reading.slicing;
  const char* arguments[] = {"vork", "fuzz.nl"};
  result.status = run_vork(2, arguments, environment);
  result.output = console.text();
  return result;
}

// Reads "%4d" at `at`: blanks, an optional minus, digits, 4 characters at
// least.
bool read_count(std::string_view text, std::size_t& at, std::int64_t& value) {
  const std::size_t start = at;
  while (at < text.size() && text[at] == ' ') {
    ++at;
  }
  bool negative = at < text.size() && text[at] == '-';
  at += negative ? 1 : 0;
  const std::size_t digits = at;
  value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + (text[at++] - '0');
  }
  value = negative ? -value : value;
  return at > digits && at - start >= 4;
}

// Reads "%8.5f" at `at`.
bool read_percentage(std::string_view text, std::size_t& at, double& value) {
  const std::size_t start = at;
  while (at < text.size() && text[at] == ' ') {
    ++at;
  }
  const std::size_t number = at;
  while (at < text.size() && ((text[at] >= '0' && text[at] <= '9') ||
                              text[at] == '.' || text[at] == '-')) {
    ++at;
  }
  if (at - start < 8 || at - number < 7 || text[at - 6] != '.') {
    return false;
  }
  value = std::strtod(std::string(text.substr(number, at - number)).c_str(),
                      nullptr);
  return true;
}

bool take(std::string_view text, std::size_t& at, std::string_view literal) {
  if (text.substr(at, literal.size()) != literal) {
    return false;
  }
  at += literal.size();
  return true;
}

// Output of a run that read the whole list: banner, progress line, the
// figures it showed (no cursor placement when redirected), the report.
void check_report(const Result& result) {
  const std::string& out = result.output;
  require(out.starts_with(kBanner) &&
              out.substr(kBanner.size()).starts_with(kProgress),
          "banner and progress line", out);
  const std::size_t report =
      out.find("                              Modem Speed breakdown\n\n");
  require(report != std::string::npos, "report heading", out);
  for (std::size_t i = kBanner.size() + kProgress.size(); i < report; ++i) {
    const char c = out[i];
    require(c == ' ' || c == '-' || (c >= '0' && c <= '9'),
            "only figures between the progress line and the report", out);
  }
  const Counters& ctrs = result.totals.ctrs;
  const std::int64_t total = total_nodes(ctrs);
  std::size_t at = report;
  for (const ReportItem& item : kReportItems) {
    // Between items only headings and blanks: no figure is left unchecked.
    const std::string label = std::string(item.label) + ": ";
    const std::size_t found = out.find(label, at);
    require(found != std::string::npos, "item label", out);
    for (std::size_t i = at; i < found; ++i) {
      require(out[i] < '0' || out[i] > '9', "no figure between items", out);
    }
    at = found + label.size();
    std::int64_t count = 0;
    require(read_count(out, at, count), "count field", out);
    require(count == ctrs[item.slot], "count equals its counter", out);
    double shown = 0;
    require(take(out, at, " (") && read_percentage(out, at, shown) &&
                take(out, at, "%)"),
            "percentage field", out);
    const double exact = total == 0 ? 0.0
                                    : 100.0 * static_cast<double>(count) /
                                          static_cast<double>(total);
    require(std::fabs(shown - exact) <= 1e-5 + std::fabs(exact) * 1e-6,
            "percentage of the speed total", out);
  }
  std::int64_t duplicates = 0;
  require(take(out, at, "\n\n                 Duplicate nodelist entries: ") &&
              read_count(out, at, duplicates) &&
              duplicates == result.totals.dup_numbers &&
              take(out, at, " (Not counted)"),
          "duplicates line", out);
  require(at == out.size(), "nothing after the report", out);
  for (int slot : {0, 21, 22, 23, 24, 25, 26, 27, 28, 29}) {
    require(ctrs[slot] == 0, "unused slots stay zero", out);
  }
}

// The same status, output and counts as the reference gave.
void require_same(const Result& got, const Result& expected, const char* what) {
  require(got.status == expected.status && got.output == expected.output &&
              got.totals.ctrs == expected.totals.ctrs &&
              got.totals.dup_numbers == expected.totals.dup_numbers,
          what, got.output + "\nexpected:\n" + expected.output);
}

}  // namespace

// Bytes that begin as an archive or a compressed file: every nodelist in it
// opens and reads to a record or a failure, never a crash, and the classic
// run on the archive prints what it prints for the unpacked text.
void check_archive(std::string_view bytes) {
  const int fd = ::memfd_create("vork-fuzz", 0);
  if (fd < 0) {
    return;
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n =
        ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) {
      ::close(fd);
      return;
    }
    written += static_cast<std::size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const lists::Contents contents = lists::list_contents(path);
  for (const std::optional<std::string>& member : contents.lists) {
    std::string reason;
    const std::unique_ptr<ByteSource> source =
        lists::open_list(path, member, reason);
    if (!source) {
      continue;
    }
    // The unpacked text, kept only while it is small: a bomb is fine, but
    // this check needs the text whole.
    std::string text;
    bool whole = true;
    char buffer[4096];
    for (long got; (got = source->read(buffer, sizeof buffer)) != 0;) {
      if (got < 0 || text.size() > (std::size_t{1} << 20)) {
        whole = false;
        break;
      }
      text.append(buffer, static_cast<std::size_t>(got));
    }
    if (!whole || member != contents.lists.front()) {
      continue;
    }
    const Result plain =
        run(text, FailingAllocator::kNever, MemorySource::kNeverFails, 1);
    CapturingConsole console;
    FailingAllocator allocator;
    lists::ArchiveOpener archives;
    RunEnvironment environment{console, allocator, archives, 1};
    const char* arguments[] = {"vork", path.c_str()};
    const int status = run_vork(2, arguments, environment);
    // Only the file's name differs between the two runs' messages.
    if (plain.status == kExitReport) {
      require(status == kExitReport && console.text() == plain.output,
              "an archive reads as its unpacked text", console.text());
    }
  }
  ::close(fd);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view nodelist(reinterpret_cast<const char*>(data), size);

  // Reading line by line, as every other reading is held to.
  const Result first =
      run(nodelist, FailingAllocator::kNever, MemorySource::kNeverFails, 1,
          false, reference_reading());
  require(first.status == kExitReport || first.status == kExitFailure,
          "status 0 or 1", first.output);
  if (first.status == kExitReport) {
    check_report(first);
  } else {
    require(first.output.ends_with(kOutOfMemory), "out-of-memory ending",
            first.output);
  }

  // The hash seed decides where numbers are kept, never what is printed;
  // neither do slices, threads, or where slices begin.
  const Result second = run(nodelist, FailingAllocator::kNever,
                            MemorySource::kNeverFails, 0x5eed);
  require_same(second, first, "in slices as line by line");
  require_same(
      run(nodelist, FailingAllocator::kNever, MemorySource::kNeverFails, 1,
          false, threaded_reading(nodelist)),
      first, "on threads as line by line");
  require_same(
      run(nodelist, FailingAllocator::kNever, MemorySource::kNeverFails, 1,
          false, turned_reading(nodelist)),
      first, "in small slices as line by line");

  const Result starved = run(nodelist, 1, MemorySource::kNeverFails, 1);
  require(starved.status == kExitFailure && starved.output == kOutOfMemory,
          "no memory at all: the message alone", starved.output);

  // Reading that fails before the end of the text (a byte 26 ends it).
  const std::size_t text_end = nodelist.find('\x1a');
  const std::size_t readable =
      text_end == std::string_view::npos ? size : text_end;
  const Result cut = run(nodelist, FailingAllocator::kNever, readable / 2, 1,
                         false, reference_reading());
  require(cut.status == kExitFailure && cut.output.ends_with(kReadError) &&
              cut.output.find("Modem Speed") == std::string::npos,
          "a read failure ends with its message", cut.output);
  require_same(run(nodelist, FailingAllocator::kNever, readable / 2, 1), cut,
               "a read failure in slices as line by line");
  require_same(run(nodelist, FailingAllocator::kNever, readable / 2, 1, false,
                   threaded_reading(nodelist)),
               cut, "a read failure on threads as line by line");

  // The record of the same text holds the report's counts, and its JSON is
  // valid UTF-8 whatever the bytes.
  {
    MemorySource source(nodelist);
    FailingAllocator heap;
    lists::Record record;
    record.file = std::string(nodelist.substr(0, 16));
    lists::read_list(source, heap, 7, record);
    require((record.status == lists::ListStatus::ok) ==
                (first.status == kExitReport),
            "the record reads as the report does", first.output);
    if (record.status == lists::ListStatus::ok) {
      require(record.analysis.ctrs == first.totals.ctrs &&
                  record.analysis.dup_numbers == first.totals.dup_numbers,
              "the record's counts are the report's", first.output);
    }
    const std::string line = lists::json_line(record);
    require(lists::name_to_utf8(line) == line, "JSON is valid UTF-8", line);
  }

  if (lists::sniff_kind(nodelist.substr(0, lists::kSniffBytes)) !=
      lists::FileKind::plain) {
    check_archive(nodelist);
  }

  // On a terminal the same run places the cursor as well.
  const Result shown =
      run(nodelist, FailingAllocator::kNever, MemorySource::kNeverFails, 1,
          true, reference_reading());
  require(shown.status == first.status, "terminal run status", shown.output);
  require_same(
      run(nodelist, FailingAllocator::kNever, MemorySource::kNeverFails, 1,
          true, threaded_reading(nodelist)),
      shown, "on a terminal, on threads as line by line");
  return 0;
}
