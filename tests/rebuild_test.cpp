// vork --rebuild in memory: a chain of weekly diffs applied in turn, the
// CRC each step states, and what is written (or not) when a step goes wrong.

#include "diffs/rebuild.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/rebuild_run.h"
#include "nodediff_maker.h"
#include "weekly_lists.h"

namespace vork::lists {
namespace {

using testing::make_nodediff;

// Files by name, in memory; any other name does not exist.
class NamedFiles final : public SourceOpener {
 public:
  std::map<std::string, std::string> files;

  // Each call gives a new source that starts at the file's beginning, so one name may occur twice
  // in a chain. For an unknown name errno must be set, as the expected message ends in the text
  // for ENOENT.
  std::unique_ptr<ByteSource> open(const char* name) override {
    const auto it = files.find(name);
    if (it == files.end()) {
      errno = ENOENT;
      return nullptr;
    }
    return std::make_unique<MemorySource>(it->second);
  }
};

// A file descriptor whose bytes can be read back.
class CapturedFd {
 public:
  // tmpfile gives a file that is removed when it is closed, so nothing is left behind.
  CapturedFd() : file_(std::tmpfile()) {}
  ~CapturedFd() { std::fclose(file_); }
  // A copy would close the same FILE a second time.
  CapturedFd(const CapturedFd&) = delete;
  CapturedFd& operator=(const CapturedFd&) = delete;

  int fd() const { return fileno(file_); }
  std::string text() const {
    // Writing left the shared file offset at the end, so it is moved back first. Reading goes
    // through the descriptor, as the writing did, and never through the FILE's own buffer; the
    // loop ends at end of file or on an error.
    std::string text;
    char buffer[65536];
    ::lseek(fd(), 0, SEEK_SET);
    for (ssize_t got; (got = ::read(fd(), buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
  }

 private:
  std::FILE* file_;
};

struct Rebuilt {
  int status;
  std::string out;
  std::string err;
};

Rebuilt rebuild(NamedFiles& files, const std::vector<std::string>& paths) {
  CapturedFd out;
  CapturedFd err;
  // Only the run's own writes reach the two files, and they are read back once it has returned.
  const int status = run_rebuild(paths, files, out.fd(), err.fd());
  return {status, out.text(), err.text()};
}

// The CRC a list's text sums to, in the five digits a header writes.
std::string crc_of(std::string_view list) {
  ListSummer summer;
  summer.add(list);
  // The sum must be finished before crc() is read.
  summer.finish();
  char text[16];
  // Padded with zeros, so that a CRC of 123 reads 00123.
  std::snprintf(text, sizeof text, "%05u", summer.crc());
  return text;
}

// Four weeks of a list and the three diffs between them.
class RebuildChain : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WeeklyLists weeks(2000, 11);
    lists.push_back(weeks.list());
    // diffN leads from lists[N - 1] to lists[N]: diff2, for example, turns lists[1] into lists[2].
    for (int week = 1; week <= 3; ++week) {
      weeks.next_week();
      lists.push_back(weeks.list());
      files.files["diff" + std::to_string(week)] =
          make_nodediff(lists[week - 1], lists[week]);
    }
    files.files["list0"] = lists[0];
  }

  // Changes the first entry line that diff `week` adds.
  std::string damage(int week) {
    // The stored diff is changed in place, so later rebuilds see the damage; the result is a copy
    // of it. `week` must be 1 to 3, as another number would add an empty diff to the files.
    std::string& diff = files.files["diff" + std::to_string(week)];
    const std::size_t entry = diff.find("\r\n,", diff.find("\r\nA"));
    EXPECT_NE(entry, std::string::npos);
    // Replaces the character after the comma with a different one, keeping the length and leaving
    // the header with its stated CRC alone.
    diff[entry + 3] = diff[entry + 3] == '9' ? '8' : '9';
    return diff;
  }

  std::vector<std::string> lists;
  NamedFiles files;
};

TEST_F(RebuildChain, WritesTheLastListAsDistributed) {
  const Rebuilt got = rebuild(files, {"list0", "diff1", "diff2", "diff3"});
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.status, 0);
  EXPECT_TRUE(got.out == lists[3]);
  EXPECT_TRUE(rebuild(files, {"list0", "diff1"}).out == lists[1]);
}

TEST_F(RebuildChain, AWrongCrcIsAMessageAndTheTextIsWrittenAllTheSame) {
  const std::string damaged = damage(3);
  std::string rebuilt_body;
  {
    // Applies the damaged diff directly to the intact third list. That is what the chain's last
    // step does too, since diff1 and diff2 are unharmed, so this gives the text and CRC to expect.
    MemorySource older(lists[2]);
    MemorySource diff(damaged);
    StringSink sink(rebuilt_body);
    ASSERT_TRUE(apply_nodediff(older, diff, sink).ok());
  }
  const Rebuilt got = rebuild(files, {"list0", "diff1", "diff2", "diff3"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, "vork:  diff3: the rebuilt list's CRC is " +
                         crc_of(rebuilt_body) + ", but its first line states " +
                         crc_of(lists[3]) + "\n");
  // apply_nodediff leaves out the closing byte 0x1a, which the full run adds.
  EXPECT_TRUE(got.out == rebuilt_body + "\x1a");
  EXPECT_NE(got.out, lists[3]);
  EXPECT_EQ(got.out.size(), lists[3].size());
}

TEST_F(RebuildChain, AWrongCrcEarlierInTheChainDoesNotStopIt) {
  damage(1);
  const Rebuilt got = rebuild(files, {"list0", "diff1", "diff2", "diff3"});
  EXPECT_EQ(got.status, 1);
  // Later steps may report a mismatch as well, because the changed entry can be carried along, so
  // only the start is compared.
  EXPECT_EQ(got.err.rfind("vork:  diff1: the rebuilt list's CRC is ", 0), 0U)
      << got.err;
  EXPECT_EQ(got.out.size(), lists[3].size());
}

TEST_F(RebuildChain, AFailureWritesNothing) {
  files.files["empty"] = "";
  // Breaks off after 300 bytes, so the first line is intact and the diff fails further on.
  files.files["cut"] = files.files["diff2"].substr(0, 300);
  const std::string first_line_of_1 = lists[1].substr(0, lists[1].find('\r'));
  const std::string usage = "usage: vork --rebuild LIST DIFF... > OUT\n";
  struct Row {
    std::vector<std::string> paths;
    int status;
    std::string err;
  };
  // The two middle cases with wrong lists fail for opposite reasons: diff2 needs lists[1] but gets
  // lists[0], while a second diff1 needs lists[0] but gets lists[1].
  const std::vector<Row> rows = {
      {{}, 2, usage},
      {{"list0"}, 2, usage},
      {{"list0", "diff2", "diff3"},
       1,
       "vork:  diff2: line 1: the diff is for the list \"" + first_line_of_1 +
           "\", not for \"" + lists[0].substr(0, lists[0].find('\r')) + "\"\n"},
      {{"list0", "diff1", "diff1"},
       1,
       "vork:  diff1: line 1: the diff is for the list \"" +
           lists[0].substr(0, lists[0].find('\r')) + "\", not for \"" +
           first_line_of_1 + "\"\n"},
      {{"list0", "diff1", "diff2", "empty"},
       1,
       "vork:  empty: line 1: the diff is empty\n"},
      {{"missing", "diff1"},
       1,
       "vork:  missing: cannot be opened: No such file or directory\n"},
      {{"list0", "diff1", "missing", "diff3"},
       1,
       "vork:  missing: cannot be opened: No such file or directory\n"},
  };
  for (const Row& row : rows) {
    const Rebuilt got = rebuild(files, row.paths);
    const std::string trace = ::testing::PrintToString(row.paths);
    EXPECT_EQ(got.status, row.status) << trace;
    EXPECT_EQ(got.err, row.err) << trace;
    EXPECT_EQ(got.out, "") << trace;
  }
  // Checked apart from the table because the line number in the message depends on where the cut
  // falls. Though diff1 has already been applied, nothing may be written.
  const Rebuilt cut = rebuild(files, {"list0", "diff1", "cut", "diff3"});
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.err.rfind("vork:  cut: line ", 0), 0U) << cut.err;
  EXPECT_EQ(cut.out, "");
}

TEST_F(RebuildChain, OutputThatCannotBeWrittenIsAFailure) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) {
    GTEST_SKIP() << "no /dev/full here";
  }
  CapturedFd err;
  // The chain is sound, so the status 1 can only come from writing to the full device.
  EXPECT_EQ(run_rebuild({"list0", "diff1"}, files, full, err.fd()), 1);
  ::close(full);
  EXPECT_EQ(err.text(),
            "vork:  the rebuilt list could not be written: No space left on "
            "device\n");
}

}  // namespace
}  // namespace vork::lists
