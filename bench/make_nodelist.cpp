// Writes a large nodelist shaped like a real FidoNet list to standard output,
// for benchmarks:
//
//   make_nodelist ENTRIES [--seed S] [--ascending] [--dup-rate PERCENT]
//
// The count of distinct published numbers goes to standard error.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "nodelist_generator.h"

namespace {

int usage() {
  std::fputs(
      "usage: make_nodelist ENTRIES [--seed S] [--ascending] "
      "[--dup-rate PERCENT]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    return usage();
  }
  vork_bench::GeneratorOptions options;
  options.entries = std::atoll(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--seed" && i + 1 < argc) {
      options.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (option == "--ascending") {
      options.ascending = true;
    } else if (option == "--dup-rate" && i + 1 < argc) {
      options.dup_percent = static_cast<unsigned>(std::atoi(argv[++i]));
    } else {
      return usage();
    }
  }
  if (options.entries <= 0) {
    return usage();
  }
  std::string list;
  const long long distinct = vork_bench::generate_nodelist(options, list);
  if (std::fwrite(list.data(), 1, list.size(), stdout) != list.size() ||
      std::fflush(stdout) != 0) {
    return 1;
  }
  std::fprintf(stderr, "%lld distinct published numbers\n", distinct);
  return 0;
}
