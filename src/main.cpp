#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/changes_run.h"
#include "app/check_run.h"
#include "app/db_run.h"
#include "app/history_run.h"
#include "app/list_run.h"
#include "app/make_diff_run.h"
#include "app/nodes_run.h"
#include "app/options.h"
#include "app/rebuild_run.h"
#include "batch/batch.h"
#include "classic/driver.h"
#include "input/archive_source.h"

namespace {

// Seeds the register's hash so that no crafted list can count on which
// numbers collide. The report does not depend on it.
std::uint64_t random_seed() {
  std::uint64_t seed = 0;
  if (::getentropy(&seed, sizeof seed) != 0) {
    seed = static_cast<std::uint64_t>(::getpid());
  }
  return seed;
}

// `jobs` 0: every core.
int run_classic(int argc, const char* const* argv, unsigned jobs = 0) {
  vork::FdConsole console(STDOUT_FILENO, ::isatty(STDOUT_FILENO) == 1);
  vork::HeapAllocator heap;
  vork::lists::ArchiveOpener files;
  vork::RunEnvironment environment{console, heap, files, random_seed()};
  environment.jobs = jobs != 0 ? jobs : vork::lists::available_cores();
  int status = vork::run_vork(argc, argv, environment);
  console.close();
  // Output that never arrived is a failure, whatever was counted.
  if (console.write_failed()) {
    status = vork::kExitFailure;
  }
  return status;
}

int print_to(std::FILE* stream, const std::string& text, int status) {
  std::fputs(text.c_str(), stream);
  return std::fflush(stream) == 0 ? status : vork::kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  // Blocks of a megabyte or so come and go by the dozen while a list is
  // read in slices. Taken from the heap and kept there when freed, they
  // cost no system call and no page that has to be found again; the
  // process ends soon after, and the system takes everything back at once.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, -1);

  // The classic run keeps its command line as it always was.
  if (argc < 2 || std::string(argv[1]).rfind("--", 0) != 0) {
    return run_classic(argc, argv);
  }
  const vork::lists::Options options = vork::lists::parse_options(argc, argv);
  if (options.charset) {
    vork::lists::set_list_charset(*options.charset);
  }
  switch (options.mode) {
    case vork::lists::Mode::usage_error:
      return print_to(stderr,
                      "vork:  " + options.error + " (see vork --help)\n",
                      vork::kExitUsage);
    case vork::lists::Mode::help:
      return print_to(stdout, vork::lists::help_text(options.help_for),
                      vork::kExitReport);
    case vork::lists::Mode::version:
      return print_to(stdout, "vork " VORK_VERSION "\n", vork::kExitReport);
    case vork::lists::Mode::classic: {
      // Options for the classic run (--jobs) come before its nodelist.
      std::vector<const char*> classic{argv[0]};
      for (const std::string& operand : options.operands) {
        classic.push_back(operand.c_str());
      }
      return run_classic(static_cast<int>(classic.size()), classic.data(),
                         options.jobs);
    }
    case vork::lists::Mode::rebuild:
      return vork::lists::run_rebuild(options.operands, STDOUT_FILENO,
                                      STDERR_FILENO);
    case vork::lists::Mode::db:
      return vork::lists::run_db(options);
    case vork::lists::Mode::nodes:
      return vork::lists::run_nodes(options);
    case vork::lists::Mode::make_diff:
      return vork::lists::run_make_diff(options.operands, STDOUT_FILENO,
                                        STDERR_FILENO);
    case vork::lists::Mode::check:
      return vork::lists::run_check(options.operands, options.check_json,
                                    STDOUT_FILENO, STDERR_FILENO);
    case vork::lists::Mode::history:
      return vork::lists::run_history(options);
    case vork::lists::Mode::find:
      return vork::lists::run_find(options);
    case vork::lists::Mode::changes:
      return vork::lists::run_changes(options);
    case vork::lists::Mode::json:
    case vork::lists::Mode::csv:
    case vork::lists::Mode::census:
    case vork::lists::Mode::chart:
      return vork::lists::run_lists(options);
  }
  return vork::kExitUsage;
}
