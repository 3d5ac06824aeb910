// libFuzzer target for the line reader and the classic run: the fuzzer's
// bytes are the nodelist of one whole run in memory, read line by line, and
// every run must have these properties:
//
// - it ends with the complete report, every count equal to its counter and
//   every percentage its share of the speed total, or with the out-of-memory
//   message;
// - with no memory at all it prints the out-of-memory message alone;
// - a read failure before the end of the text ends with the read message
//   and no report;
// - on a terminal it prints the same, with the cursor placed as well.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "count/report_items.h"
#include "fuzz_runs.h"

namespace {

using namespace vork;
using namespace vork::fuzz;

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

// A terminal's output without its cursor placements ("ESC [ row ; column
// H"): the text a redirected run writes.
std::string without_cursor_placement(std::string_view out) {
  std::string text;
  text.reserve(out.size());
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t escape = out.find('\x1b', at);
    text.append(out.substr(at, escape - at));
    if (escape == std::string_view::npos) {
      break;
    }
    const std::size_t end = out.find_first_not_of("0123456789;", escape + 2);
    const bool placement = escape + 2 < out.size() && out[escape + 1] == '[' &&
                           end != escape + 2 && end != std::string_view::npos &&
                           out[end] == 'H';
    if (placement) {
      at = end + 1;
    } else {
      text += out[escape];
      at = escape + 1;
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view nodelist = as_text(data, size);

  const Result first = run(nodelist, {}, reference_reading());
  require(first.status == kExitReport || first.status == kExitFailure,
          "status 0 or 1", first.output);
  if (first.status == kExitReport) {
    check_report(first);
  } else {
    require(first.output.ends_with(kOutOfMemory), "out-of-memory ending",
            first.output);
  }

  Conditions starved;
  starved.first_failing_allocation = 1;
  const Result no_memory = run(nodelist, starved, {});
  require(no_memory.status == kExitFailure && no_memory.output == kOutOfMemory,
          "no memory at all: the message alone", no_memory.output);

  Conditions cut;
  cut.fail_reading_after = readable_bytes(nodelist) / 2;
  const Result failed = run(nodelist, cut, reference_reading());
  require(failed.status == kExitFailure &&
              failed.output.ends_with(kReadError) &&
              failed.output.find("Modem Speed") == std::string::npos,
          "a read failure ends with its message", failed.output);

  Conditions terminal;
  terminal.terminal = true;
  const Result shown = run(nodelist, terminal, reference_reading());
  require(shown.status == first.status &&
              without_cursor_placement(shown.output) == first.output,
          "a terminal shows what is redirected, the cursor placed as well",
          shown.output + "\nredirected:\n" + first.output);
  return 0;
}
