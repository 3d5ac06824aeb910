// libFuzzer target: one whole run of vork, in memory, on the fuzzer's bytes
// as the nodelist, and the properties every run must have.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver.h"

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

// The report's pieces in order: text before the item, the slot counted
// (0: no item, -1: the duplicates count) and the text after it.
struct Piece {
  std::string_view before;
  int slot;
  std::string_view after;
};
constexpr Piece kPieces[] = {
    {"                              Modem Speed breakdown\n\n", 0, ""},
    {"     300: ", 5, "  "},
    {"1200: ", 6, "  "},
    {"2400: ", 7, "\n"},
    {"    4800: ", 8, "  "},
    {"9600: ", 9, " "},
    {"14400:    0 ( 0.00000%)\n", 0, ""},
    {"\n           Modulation, Error Correction, and Compression Breakdown\n\n",
     0, ""},
    {"            HST: ", 14, "  "},
    {"          PEP: ", 13, "\n"},
    {"           v.32: ", 3, "  "},
    {"      v.32bis: ", 4, "\n"},
    {"           v.42: ", 11, "  "},
    {"      v.42bis: ", 12, "\n"},
    {"            MNP: ", 10, "\n"},
    {"\n                              Modem Type Breakdown\n\n", 0, ""},
    {"           Old USR DS: ", 2, "  "},
    {"    New USR DS: ", 1, "\n"},
    {"            Only v.32: ", 17, "  "},
    {"      Only HST: ", 15, "\n"},
    {"       v.32 & v.32bis: ", 18, "  "},
    {"    v.32 & PEP: ", 19, "\n"},
    {"             Only PEP: ", 16, "  "},
    {"     *C Errors: ", 20, "\n"},
    {"\n                 Duplicate nodelist entries: ", -1, " (Not counted)"},
};

// Output of a run that read the whole list: banner, progress line, the
// figures it showed (no cursor placement when redirected), the report.
void check_report(const Result& result) {
  const std::string& out = result.output;
  require(out.starts_with(kBanner) &&
              out.substr(kBanner.size()).starts_with(kProgress),
          "banner and progress line", out);
  const std::size_t report = out.find(kPieces[0].before);
  require(report != std::string::npos, "report heading", out);
  for (std::size_t i = kBanner.size() + kProgress.size(); i < report; ++i) {
    const char c = out[i];
    require(c == ' ' || c == '-' || (c >= '0' && c <= '9'),
            "only figures between the progress line and the report", out);
  }
  const Counters& ctrs = result.totals.ctrs;
  const std::int64_t total = ctrs[5] + ctrs[6] + ctrs[7] + ctrs[8] + ctrs[9];
  std::size_t at = report;
  for (const Piece& piece : kPieces) {
    require(take(out, at, piece.before), "piece text", out);
    if (piece.slot != 0) {
      std::int64_t count = 0;
      require(read_count(out, at, count), "count field", out);
      const std::int64_t expected =
          piece.slot < 0 ? result.totals.dup_numbers : ctrs[piece.slot];
      require(count == expected, "count equals its counter", out);
      if (piece.slot > 0) {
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
    }
    require(take(out, at, piece.after), "piece end", out);
  }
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
