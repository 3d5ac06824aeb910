#include "driver.h"

#include <memory>
#include <new>

#include "modem_tally.h"
#include "nodelist_reader.h"
#include "phone_register.h"
#include "report.h"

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
class Progress {
 public:
  explicit Progress(Console& console) : console_(console) {}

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

void apply_figure(Figure figure, std::int32_t value, Location& location) {
  switch (figure) {
    case Figure::zone:
      location.Zone = value;
      return;
    case Figure::region:
      location.Region = value;
      return;
    case Figure::host:
      location.Host = value;
      return;
    case Figure::none:
      return;
  }
}

// A message that names the nodelist as it was typed, whatever its length.
void put_message(Console& console, const char* before, const char* name) {
  console.put(before);
  console.put(name);
  console.put("!\n");
}

enum class ReadEnd { complete, read_failure, out_of_memory };

// The read loop: every line once, every entry through the register and,
// unless it is a duplicate, the tally.
ReadEnd read_nodelist(NodelistReader& reader, PhoneRegister& phones,
                      Counters& ctrs, Progress& progress) {
  Location location;
  FieldTable table;
  for (;;) {
    progress.show_progress(location);
    if (!reader.next_line()) {
      return reader.failed() ? ReadEnd::read_failure : ReadEnd::complete;
    }
    const LineClass line = reader.classify_line();
    std::optional<std::int32_t> figure;
    if (line.is_entry) {
      figure = reader.split_fields(table, line.figure);
    }
    // A line cut short by a read failure is not used at all.
    if (!reader.finish_line()) {
      return ReadEnd::read_failure;
    }
    if (!line.is_entry) {
      continue;
    }
    if (figure) {
      apply_figure(line.figure, *figure, location);
    }
    switch (phones.register_phone(table.field(5))) {
      case PhoneRegister::Outcome::duplicate:
        continue;
      case PhoneRegister::Outcome::out_of_memory:
        return ReadEnd::out_of_memory;
      case PhoneRegister::Outcome::stored:
      case PhoneRegister::Outcome::exempt:
        tally_modem(table, ctrs);
        continue;
    }
  }
}

}  // namespace

int run_vork(int argc, const char* const* argv, RunEnvironment& environment) {
  Console& console = environment.console;
  // Past the program's own name; further arguments are ignored.
  const char* const nodelist_name = argc > 1 ? argv[1] : nullptr;

  PhoneRegister phones(environment.allocator, environment.hash_seed);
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
  std::unique_ptr<ByteSource> source = environment.files.open(nodelist_name);
  // The reader's buffer is large; it lives on the heap, and no memory for it
  // means the file cannot be opened for reading.
  std::unique_ptr<NodelistReader> reader;
  if (source) {
    reader.reset(new (std::nothrow) NodelistReader(*source));
  }
  if (!reader) {
    put_message(console, "vork:  Error opening ", nodelist_name);
    return kExitFailure;
  }
  console.put(kProgressLine);
  Counters ctrs{};
  Progress progress(console);
  switch (read_nodelist(*reader, phones, ctrs, progress)) {
    case ReadEnd::read_failure:
      put_message(console, "\nvork:  Error reading ", nodelist_name);
      return kExitFailure;
    case ReadEnd::out_of_memory:
      console.put(kOutOfMemory);
      return kExitFailure;
    case ReadEnd::complete:
      break;
  }
  print_report(ctrs, phones.dup_numbers(), console);
  if (environment.totals != nullptr) {
    *environment.totals = {ctrs, phones.dup_numbers()};
  }
  return kExitReport;
}

}  // namespace vork
