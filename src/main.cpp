#include <unistd.h>

#include <cstdint>

#include "driver.h"
#include "lists/archive_source.h"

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
  vork::FdConsole console(STDOUT_FILENO, ::isatty(STDOUT_FILENO) == 1);
  vork::HeapAllocator heap;
  vork::lists::ArchiveOpener files;
  vork::RunEnvironment environment{console, heap, files, random_seed()};
  int status = vork::run_vork(argc, argv, environment);
  console.flush();
  // Output that never arrived is a failure, whatever was counted.
  if (console.write_failed()) {
    status = vork::kExitFailure;
  }
  return status;
}
