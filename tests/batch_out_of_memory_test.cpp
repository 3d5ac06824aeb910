// Memory that runs out while a batch reads its lists: the list that ran
// out gets a record that says so, and every other list its own record as
// if nothing had happened. The failures are made by this program's own
// operator new (failing_new.cpp), which fails one chosen allocation of the
// batch's threads.

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch.h"
#include "failing_new.h"
#include "records/record.h"
#include "records/writers.h"
#include "scratch_run.h"

namespace vork::lists {
namespace {

using testing::ScratchFolder;
using testing::write_file;

// Each record as its JSON line, and the reason it gives for a failure.
std::vector<std::string> batch_lines(const std::vector<std::string>& paths,
                                     std::uint64_t fail_at) {
  std::vector<std::string> lines;
  lines.reserve(paths.size());
  BatchSettings settings;
  settings.jobs = 1;
  testing_support::fail_allocation(fail_at, std::this_thread::get_id());
  read_arguments(paths, settings, [&](std::vector<Record>& records) {
    for (const Record& record : records) {
      lines.push_back(json_line(record) + record.reason);
    }
  });
  testing_support::stop_failing_allocations();
  return lines;
}

// Entries with a flag of their own each, so that the census grows with the
// list.
std::string list_text(const std::string& network, int entries) {
  std::string text =
      ";A " + network +
      " Nodelist for Friday, October 3, 1986 -- Day number 276 "
      ": 12345\r\nZone,1,Zone_One,Place,Sysop,1-2-3-4,9600,CM\r\n";
  for (int n = 1; n <= entries; ++n) {
    const std::string number = std::to_string(n);
    text += "," + number + ",Node_" + number + ",Place,Sysop,1-555-" + number +
            ",9600,CM,XA,F" + number + ",INA:host" + number + "\r\n";
  }
  return text;
}

TEST(BatchOutOfMemory, ARunOutOfMemoryCostsOneRecordAndNoOther) {
  const ScratchFolder folder("vork-batch-oom");
  const auto path = [&folder](const char* name) {
    return (folder.path() / name).string();
  };
  write_file(path("a.nl"), list_text("Alpha", 3));
  write_file(path("b.nl"), list_text("Beta", 40));
  write_file(path("c.nl"), list_text("Gamma", 5));
  // A diff for a.nl that makes another list of it.
  const std::string a_first_line =
      ";A Alpha Nodelist for Friday, October 3, 1986 -- Day number 276 : 12345";
  write_file(path("a.diff"),
             a_first_line +
                 "\r\nD1\r\nA2\r\n;A Alpha Nodelist for Friday, October 10, "
                 "1986 -- Day number 283 : 1\r\n,77,New,Place,Sysop,1-9-9,2400,"
                 "XA\r\nC4\r\n");
  struct Row {
    const char* what;
    std::vector<std::string> paths;
    // At most this many records may say out_of_memory for one failure.
    std::size_t most_lost;
    // Whether every list can be read again from its file: a list whose
    // worker ran out of memory is then read again on the calling thread
    // and nothing is lost. A diff's made list is read once.
    bool read_again;
  };
  const std::vector<Row> rows = {
      {"plain lists", {path("a.nl"), path("b.nl"), path("c.nl")}, 1, true},
      {"a list, a diff that makes another, a list",
       {path("a.nl"), path("a.diff"), path("c.nl")},
       1,
       false},
      {"a list that cannot be opened among them",
       {path("a.nl"), path("missing.nl"), path("b.nl")},
       1,
       true},
  };
  for (const Row& row : rows) {
    const std::vector<std::string> whole = batch_lines(row.paths, 0);
    ASSERT_EQ(whole.size(), row.paths.size()) << row.what;
    const std::uint64_t allocations = testing_support::counted_allocations();
    ASSERT_GT(allocations, 10U) << row.what;
    std::uint64_t lost_runs = 0;
    for (std::uint64_t n = 1; n <= allocations + 5; ++n) {
      const std::vector<std::string> lines = batch_lines(row.paths, n);
      const std::string where =
          std::string(row.what) + ", allocation " + std::to_string(n);
      ASSERT_EQ(lines.size(), whole.size()) << where;
      std::size_t lost = 0;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == whole[i]) {
          continue;
        }
        ++lost;
        // Named as before, with the status that says why, and no figures.
        const std::string name =
            whole[i].substr(0, whole[i].find(",\"rebuilt_from"));
        EXPECT_TRUE(lines[i].starts_with(name)) << where << ": " << lines[i];
        EXPECT_NE(lines[i].find(R"("status":"out_of_memory","header":null,)"
                                R"("lines":null,)"),
                  std::string::npos)
            << where << ": " << lines[i];
      }
      EXPECT_LE(lost, row.most_lost) << where;
      lost_runs += lost > 0 ? 1 : 0;
    }
    if (row.read_again) {
      EXPECT_EQ(lost_runs, 0U) << row.what;
    } else {
      // The diff's made list cannot be read again: failing its own
      // allocations shows.
      EXPECT_GT(lost_runs, 0U) << row.what;
    }
  }
}

// A record that cannot be taken for want of memory is taken again as one
// that says so; the lists after it are taken as they are.
TEST(BatchOutOfMemory, ARecordThatCannotBeTakenIsTakenAsOutOfMemory) {
  const ScratchFolder folder("vork-batch-take");
  std::vector<std::string> paths;
  for (const char* name : {"a.nl", "b.nl", "c.nl"}) {
    paths.push_back((folder.path() / name).string());
    write_file(paths.back(), list_text(name, 4));
  }
  std::vector<Record> taken;
  bool failed_once = false;
  BatchSettings settings;
  settings.jobs = 2;
  read_arguments(paths, settings, [&](std::vector<Record>& records) {
    for (Record& record : records) {
      if (record.file == paths[1] && !failed_once) {
        failed_once = true;
        throw std::bad_alloc();
      }
      taken.push_back(std::move(record));
    }
  });
  ASSERT_EQ(taken.size(), 3U);
  for (std::size_t i = 0; i < taken.size(); ++i) {
    EXPECT_EQ(taken[i].file, paths[i]);
    EXPECT_EQ(taken[i].status,
              i == 1 ? ListStatus::out_of_memory : ListStatus::ok)
        << paths[i];
  }
}

}  // namespace
}  // namespace vork::lists
