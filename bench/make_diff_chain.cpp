// Writes a chain of weekly diffs for the --rebuild benchmark: the first
// week's list, the diffs of the weeks after it and the last week's list as
// the rebuild must give it, all into one folder:
//
//   make_diff_chain ENTRIES WEEKS FOLDER [--seed S] [--full]
//
// FOLDER/nodelist.000, FOLDER/nodediff.001 ... nodediff.WEEKS, and
// FOLDER/expected; with --full also every week's full list, nodelist.001
// ... nodelist.WEEKS. Each list's first line states its CRC.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "nodediff_maker.h"
#include "weekly_lists.h"

namespace {

int usage() {
  std::fputs(
      "usage: make_diff_chain ENTRIES WEEKS FOLDER [--seed S] [--full]\n",
      stderr);
  return 2;
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out.flush());
}

std::string numbered(const std::string& folder, const char* stem, int week) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".%03d", week);
  return folder + "/" + stem + suffix;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    return usage();
  }
  const int entries = std::atoi(argv[1]);
  const int weeks = std::atoi(argv[2]);
  const std::string folder = argv[3];
  std::uint64_t seed = 1;
  bool full = false;
  for (int at = 4; at < argc; ++at) {
    const std::string_view option = argv[at];
    if (option == "--seed" && at + 1 < argc) {
      seed = std::strtoull(argv[++at], nullptr, 10);
    } else if (option == "--full") {
      full = true;
    } else {
      return usage();
    }
  }
  if (entries < 10 || weeks < 1) {
    return usage();
  }
  vork::lists::testing::WeeklyLists lists(entries, seed);
  std::string older = lists.list();
  bool written = write_file(numbered(folder, "nodelist", 0), older);
  std::size_t diff_bytes = 0;
  for (int week = 1; week <= weeks && written; ++week) {
    lists.next_week();
    std::string newer = lists.list();
    const std::string diff = vork::lists::testing::make_nodediff(older, newer);
    diff_bytes += diff.size();
    written = write_file(numbered(folder, "nodediff", week), diff) &&
              (!full || write_file(numbered(folder, "nodelist", week), newer));
    older = std::move(newer);
  }
  if (!written || !write_file(folder + "/expected", older)) {
    std::fprintf(stderr, "make_diff_chain: cannot write into %s\n",
                 folder.c_str());
    return 1;
  }
  std::fprintf(stderr, "%d diffs, %zu bytes of diffs, last list %zu bytes\n",
               weeks, diff_bytes, older.size());
  return 0;
}
