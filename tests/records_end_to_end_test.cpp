// The records of the built program, run on lists written to a scratch
// folder: the oldest form of a list's first line, and lists that need more
// memory than the process may have, under a real address-space limit.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "scratch_run.h"

namespace {

namespace fs = std::filesystem;
using vork::lists::testing::exec_program;
using vork::lists::testing::ProcessRun;
using vork::lists::testing::read_file;
using vork::lists::testing::ScratchFolder;
using vork::lists::testing::wait_for;

const fs::path& scratch() {
  static const ScratchFolder folder("vork-records-e2e");
  return folder.path();
}

bool sanitized() {
#ifdef VORK_SANITIZED
  return true;
#else
  return false;
#endif
}

// Runs vork in the scratch folder with its address space limited to
// `limit` bytes (none when 0).
ProcessRun run_vork(const std::vector<std::string>& arguments,
                    rlim_t limit = 0) {
  const fs::path out = scratch() / "stdout";
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    if (limit != 0) {
      const rlimit address_space{limit, limit};
      if (::setrlimit(RLIMIT_AS, &address_space) != 0) {
        ::_exit(125);
      }
    }
    const int out_fd =
        ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    exec_program(VORK_BINARY, arguments, scratch(),
                 ::open("/dev/null", O_RDONLY), out_fd);
  }
  ProcessRun run = wait_for(child, start);
  run.out = read_file(out);
  run.err = read_file(scratch() / "stderr");
  return run;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A list of `entries` entries, each with a number of its own and, with
// `own_flags`, that many flags no other entry has.
void write_list(const std::string& name, int entries, int own_flags) {
  std::FILE* file = std::fopen((scratch() / name).c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs(
      ";A Test Nodelist for Friday, October 3, 1986 -- Day number 276 : 1\r\n"
      "Zone,1,Zone_One,Place,Sysop,1-555-000-0000,9600,CM\r\n",
      file);
  for (int n = 1; n <= entries; ++n) {
    std::fprintf(file, ",%d,Node,Place,Sysop,1-%d,9600,CM", n, n);
    for (int flag = 0; flag < own_flags; ++flag) {
      std::fprintf(file, ",X%dF%d", n, flag);
    }
    std::fputs("\r\n", file);
  }
  ASSERT_EQ(std::fclose(file), 0);
}

TEST(RecordsEndToEnd, AFirstLineOfTheEightiesHasItsDateAndNoNetwork) {
  const std::string list =
      ";A Friday, October 3, 1986 -- Day number 276 : 20179\r\n"
      ",1,Node,Place,Sysop,1-2-3,2400,XA\r\n";
  vork::lists::testing::write_file(scratch() / "nodelist.276", list);
  const ProcessRun json = run_vork({"--json", "nodelist.276"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_TRUE(has(json.out, R"("header":{"network":null,"date":"1986-10-03",)"
                            R"("day":276,"crc_stated":20179,)"))
      << json.out;

  const ProcessRun chart = run_vork({"--chart", "chart.svg", "nodelist.276"});
  ASSERT_EQ(chart.status, 0) << chart.err;
  EXPECT_EQ(chart.err, "");
  const std::string svg = read_file(scratch() / "chart.svg");
  EXPECT_TRUE(has(svg, R"(data-date="1986-10-03")")) << svg;
  EXPECT_FALSE(has(svg, "No list to chart"));
}

// The least address space in which vork reads `list` alone, in steps of a
// mebibyte; 0 when it cannot be told.
rlim_t least_address_space(const std::string& list) {
  constexpr rlim_t kMiB = rlim_t{1} << 20;
  rlim_t low = 1;      // MiB too few
  rlim_t high = 2048;  // MiB enough
  if (run_vork({"--jobs", "1", "--json", list}, high * kMiB).status != 0) {
    return 0;
  }
  while (high - low > 1) {
    const rlim_t middle = (low + high) / 2;
    const int status =
        run_vork({"--jobs", "1", "--json", list}, middle * kMiB).status;
    (status == 0 ? high : low) = middle;
  }
  return high * kMiB;
}

// Under a limit that a small list keeps to, a list whose census would need
// hundreds of megabytes is read as well, its census cut short; and a list
// whose numbers alone need more than the limit gets its out_of_memory
// record while the lists around it are read.
TEST(RecordsEndToEnd, AListThatRunsOutOfMemoryCostsOnlyItsOwnRecord) {
  if (sanitized()) {
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit an "
                    "address-space limit";
  }
  write_list("small.nl", 300, 0);
  // 1.2 million distinct flags: about 350 MB of census kept whole.
  write_list("many-flags.nl", 50000, 24);
  // A million numbers for the register, two million flags for the census.
  write_list("many-numbers.nl", 1000000, 2);
  const rlim_t small = least_address_space("small.nl");
  if (small == 0 || small > (rlim_t{1} << 30)) {
    GTEST_SKIP() << "no address-space limit lets vork read a small list";
  }
  constexpr rlim_t kMiB = rlim_t{1} << 20;
  std::printf("[ figures  ] a small list is read in %lu MiB of address space\n",
              static_cast<unsigned long>(small / kMiB));
  const ProcessRun unlimited =
      run_vork({"--jobs", "1", "--json", "small.nl", "many-flags.nl"});
  std::printf(
      "[ figures  ] a small list and 50,000 entries of 24 flags of their "
      "own: peak resident memory %ld KiB\n",
      unlimited.peak_kib);

  struct Row {
    const char* what;
    std::vector<std::string> lists;
    rlim_t limit;
    int status;
    std::vector<std::string> records;  // what each record holds
  };
  const std::vector<Row> rows = {
      {"a new flag on every entry",
       {"small.nl", "many-flags.nl"},
       small + 128 * kMiB,
       0,
       {R"("status":"ok")", R"("census_truncated":true,)"}},
      {"more numbers than the memory holds",
       {"small.nl", "many-numbers.nl", "small.nl"},
       small + 16 * kMiB,
       1,
       {R"("status":"ok")", R"("status":"out_of_memory")", R"("status":"ok")"}},
  };
  for (const Row& row : rows) {
    std::vector<std::string> arguments = {"--jobs", "1", "--json"};
    arguments.insert(arguments.end(), row.lists.begin(), row.lists.end());
    const ProcessRun run = run_vork(arguments, row.limit);
    EXPECT_EQ(run.status, row.status) << row.what << ": " << run.err;
    EXPECT_FALSE(has(run.err, "terminate")) << row.what << ": " << run.err;
    const std::vector<std::string> records = lines_of(run.out);
    ASSERT_EQ(records.size(), row.records.size())
        << row.what << ": " << run.err;
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_TRUE(has(records[i], R"({"file":")" + row.lists[i] + "\""))
          << row.what;
      EXPECT_TRUE(has(records[i], row.records[i]))
          << row.what << ", record " << i << ": " << records[i].substr(0, 300);
    }
    if (row.status == 1) {
      EXPECT_TRUE(has(run.err, "vork:  Out of memory reading many-numbers.nl"))
          << run.err;
    }
  }
}

}  // namespace
