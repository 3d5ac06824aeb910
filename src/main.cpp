#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver.h"
#include "lists/rebuild.h"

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

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--rebuild") {
    return vork::lists::run_rebuild({argv + 2, argv + argc}, STDOUT_FILENO,
                                    STDERR_FILENO);
  }
  vork::FdConsole console(STDOUT_FILENO, ::isatty(STDOUT_FILENO) == 1);
  vork::HeapAllocator heap;
  vork::FileOpener files;
  vork::RunEnvironment environment{console, heap, files, random_seed()};
  int status = vork::run_vork(argc, argv, environment);
  console.flush();
  // Output that never arrived is a failure, whatever was counted.
  if (console.write_failed()) {
    status = vork::kExitFailure;
  }
  return status;
}
