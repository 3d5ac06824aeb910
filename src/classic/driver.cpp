#include "classic/driver.h"

#include <algorithm>
#include <memory>
#include <new>

#include "classic/report.h"
#include "count/analysis.h"
#include "output/control_escape.h"

namespace vork {
namespace {

#ifndef VORK_VERSION
#error "VORK_VERSION comes from the project version in CMakeLists.txt"
#endif

constexpr const char* kTitle =
    "                         VORK v" VORK_VERSION " - Nodelist Analizer!\n";
constexpr const char* kCredits =
    "          Modem speed and capability statistics for FidoNet nodelists\n"
    "                              Portable C++ edition\n"
    "\n";
constexpr const char* kUsage = "Syntax:  vork <nodelist filename>\n";
constexpr const char* kProgressLine =
    "Working on Zone:   0  Region:   0  Net:     0";
constexpr const char* kOutOfMemory = "\nvork:  Out of memory!\n";

// The progress line on row 5 and the figures now shown in it.
class Progress final : public LocationObserver {
 public:
  explicit Progress(Console& console) : console_(console) {}

  void location_changed(const Location& now) override { show_progress(now); }

  // Rewrites the figures that changed since they were last shown. A field is
  // not cleared first: a shorter figure leaves the longer one's tail.
  void show_progress(const Location& now) {
    show(now.Zone, OldZone, 18, "%3d");
    show(now.Region, OldRegion, 31, "%3d");
    show(now.Host, OldHost, 42, "%4d");
  }

 private:
  void show(std::int32_t value, std::int32_t& shown, int column,
            const char* format) {
    if (value == shown) {
      return;
    }
    console_.gotoxy(column, 5);
    console_.print(format, value);
    shown = value;
  }

  Console& console_;
  std::int32_t OldZone = 0;
  std::int32_t OldRegion = 0;
  std::int32_t OldHost = 0;
};

// A message that names the nodelist as it was typed, whatever its length,
// its control codes written out so that they do not act on the terminal.
void put_message(Console& console, const char* before, const char* name) {
  console.put(before);
  console.put(escape_controls(name));
  console.put("!\n");
}

}  // namespace

int run_vork(int argc, const char* const* argv, RunEnvironment& environment) {
  Console& console = environment.console;
  // Past the program's own name; further arguments are ignored.
  const char* const nodelist_name = argc > 1 ? argv[1] : nullptr;

  const bool reference = environment.engine == Engine::reference;
  // One part of the register for each thread that may settle duplicates.
  PhonePartitions phones(
      environment.allocator, environment.hash_seed,
      reference || environment.jobs <= 1
          ? 1
          : std::min(environment.jobs * kRegisterPartsPerThread,
                     kMostRegisterParts));
  if (!phones.init_register()) {
    console.put(kOutOfMemory);
    return kExitFailure;
  }
  console.put(kClearScreen);
  console.put(kTitle);
  console.put(kCredits);
  if (nodelist_name == nullptr) {
    console.put(kUsage);
    return kExitUsage;
  }
  const std::unique_ptr<ByteSource> source =
      environment.files.open(nodelist_name);
  // The line reader's buffer is large; it lives on the heap, and no memory
  // for it means the file cannot be opened for reading.
  std::unique_ptr<NodelistReader> reader;
  if (source && reference) {
    reader.reset(new (std::nothrow) NodelistReader(*source));
  }
  if (!source || (reference && !reader)) {
    put_message(console, "vork:  Error opening ", nodelist_name);
    return kExitFailure;
  }
  console.put(kProgressLine);
  Progress progress(console);
  Analysis analysis;
  const AnalysisEnd end =
      reference ? analyse(*reader, phones.part(0), &progress, {}, analysis)
                : analyse_in_slices(*source, phones, environment.allocator,
                                    &progress, {}, environment.jobs,
                                    environment.slicing, analysis);
  switch (end) {
    case AnalysisEnd::read_failure:
      put_message(console, "\nvork:  Error reading ", nodelist_name);
      return kExitFailure;
    case AnalysisEnd::out_of_memory:
      console.put(kOutOfMemory);
      return kExitFailure;
    case AnalysisEnd::complete:
      break;
  }
  print_report(analysis.ctrs, analysis.dup_numbers, console);
  if (environment.totals != nullptr) {
    *environment.totals = {analysis.ctrs, analysis.dup_numbers};
  }
  return kExitReport;
}

}  // namespace vork
