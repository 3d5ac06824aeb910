// The built program on real files of every kind a sysop might hand it: each
// run must end with a report or one of its messages, with its exit status.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "scratch_run.h"

namespace {

namespace fs = std::filesystem;
using vork::lists::testing::exec_program;
using vork::lists::testing::ProcessRun;
using vork::lists::testing::run_program;
using vork::lists::testing::ScratchFolder;
using vork::lists::testing::wait_for;

// Made on the first call and shared by the tests of this program. It is a local static, so it
// lives until the process exits, and files written by one test stay there for later ones unless
// removed.
const fs::path& scratch() {
  static const ScratchFolder folder("vork-e2e");
  return folder.path();
}

// Runs vork with the arguments, standard output to a file (`out`, or one
// of the scratch folder's), in the scratch folder.
ProcessRun run_vork(const std::vector<std::string>& arguments,
                    fs::path out = {}) {
  return run_program(VORK_BINARY, arguments, scratch(), {}, std::move(out));
}

// Returns the full path for callers that change the file afterwards. The runs themselves name
// files without a folder, since vork is started in the scratch folder.
fs::path write_file(const std::string& name, const std::string& bytes) {
  const fs::path path = scratch() / name;
  vork::lists::testing::write_file(path, bytes);
  return path;
}

const std::string kReportEnd = " (Not counted)";

// Asks for the heading as well as the end, so a run that stopped before its report does not pass.
bool is_report(const std::string& output) {
  return output.size() > kReportEnd.size() &&
         output.compare(output.size() - kReportEnd.size(), kReportEnd.size(),
                        kReportEnd) == 0 &&
         output.find("Modem Speed breakdown") != std::string::npos;
}

// The last line with its own line feed. The search starts at the last character but one to step
// over that final line feed: in "a\nb\n" it begins at index 2, finds the one at index 1 and
// returns "b\n".
std::string ending(const ProcessRun& run) {
  const std::size_t last_line = run.out.rfind("\n", run.out.size() - 2);
  return run.out.substr(last_line == std::string::npos ? 0 : last_line + 1);
}

std::string duplicates_line(const std::string& output) {
  return output.substr(output.rfind("Duplicate nodelist entries:"));
}

// Sanitizers add memory of their own, so the limit on peak memory is checked only in builds
// without them.
bool sanitized() {
#ifdef VORK_SANITIZED
  return true;
#else
  return false;
#endif
}

TEST(EndToEnd, BadInputsEndAsDefined) {
  fs::create_directory(scratch() / "a folder");
  const std::string odd_name = "-odd name \xc3\xa9\xff.nl";
  write_file(odd_name, ",1,a,b,c,1-2-3,9600\n");
  write_file("empty.nl", "");
  write_file("nul.nl", std::string(100000, '\0'));
  write_file("eot.nl", "\x1a");
  std::string random_bytes(10 * 1024 * 1024, '\0');
  std::mt19937_64 random(2024);
  // The generator has a fixed seed, so the file holds the same bytes on every run and a failure
  // can be repeated.
  for (char& byte : random_bytes) {
    byte = static_cast<char>(random());
  }
  write_file("random.nl", random_bytes);

  struct Row {
    std::string argument;
    int status;
    std::string ending;  // the last line of the output; "report" for one
  };
  // Content never makes a run fail here: anything that opens and reads gives a report, even one of
  // zeros. Only the folder, the missing file and the empty name end with status 1. The name that
  // starts with a dash is still taken as a file, not an option.
  const std::vector<Row> rows = {
      {"empty.nl", 0, "report"},
      {"/dev/null", 0, "report"},
      {"nul.nl", 0, "report"},
      {"eot.nl", 0, "report"},
      {"random.nl", 0, "report"},
      {odd_name, 0, "report"},
      {"a folder", 1, "vork:  Error opening a folder!\n"},
      {"missing.nl", 1, "vork:  Error opening missing.nl!\n"},
      {"", 1, "vork:  Error opening !\n"},
  };
  for (const Row& row : rows) {
    const ProcessRun run = run_vork({row.argument});
    EXPECT_EQ(run.status, row.status) << row.argument;
    if (row.ending == "report") {
      EXPECT_TRUE(is_report(run.out)) << row.argument;
    } else {
      EXPECT_EQ(ending(run), row.ending) << row.argument;
    }
  }
}

TEST(EndToEnd, ControlCodesInANameAreWrittenOut) {
  // The name of a file that is not there reaches the message as it was
  // typed, its control codes written out; the clear-screen codes are the
  // only ones the terminal gets.
  struct Row {
    std::string name;
    std::string shown;
  };
  // Escape, bell, line feed, return and delete are written as backslash codes, and so are the two
  // UTF-8 bytes of the control character U+009B, which some terminals obey like escape and a
  // bracket. The last row must come out unchanged: a printable accented letter, a tab, a backslash
  // and a stray byte 0xff. The literal is split before 2J because the hex escape would otherwise
  // take in the 2.
  const std::vector<Row> rows = {
      {"nope\x1b]0;TITLE\a\x1b[31mred", "nope\\e]0;TITLE\\a\\e[31mred"},
      {"line\nfeed\rreturn\x7f.nl", "line\\nfeed\\rreturn\\x7f.nl"},
      {"csi\xc2\x9b"
       "2J.nl",
       "csi\\xc2\\x9b2J.nl"},
      {"caf\xc3\xa9\there \\ \xff.nl", "caf\xc3\xa9\there \\ \xff.nl"},
  };
  for (const Row& row : rows) {
    const ProcessRun run = run_vork({row.name});
    EXPECT_EQ(run.status, 1) << row.shown;
    const std::string message = "vork:  Error opening " + row.shown + "!\n";
    EXPECT_TRUE(run.out.ends_with(message)) << run.out;
    // The banner's two codes, cursor home and clear, hold the only escape bytes allowed.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\x1b'), 2)
        << row.shown;
    EXPECT_EQ(run.out.find('\a'), std::string::npos) << row.shown;
  }
}

TEST(EndToEnd, OutputThatCannotBeWrittenIsAFailure) {
  if (!fs::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full here";
  }
  write_file("good.nl", ",1,a,b,c,1-2-3,9600\n");
  // Every write to this device fails as if the disk were full, so the status is the only sign left
  // to check.
  EXPECT_EQ(run_vork({"good.nl"}, "/dev/full").status, 1);
}

// Runs vork with standard output into a non-blocking pipe whose reader is
// slower than vork: it waits a while, then reads a little at a time.
ProcessRun run_vork_into_slow_pipe(const std::vector<std::string>& arguments) {
  int ends[2];
  // The flag belongs to the open pipe end, which the child shares after fork, so vork's writes
  // give EAGAIN when the pipe is full instead of blocking.
  if (::pipe(ends) != 0 ||
      ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK) != 0) {
    return {};
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    exec_program(VORK_BINARY, arguments, scratch(),
                 ::open("/dev/null", O_RDONLY), ends[1]);
  }
  ::close(ends[1]);
  // The parent must have closed its own write end by now, or read would never report the end of
  // the output.
  std::string output;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  char piece[4096];
  for (ssize_t got; (got = ::read(ends[0], piece, sizeof piece)) > 0;) {
    output.append(piece, static_cast<std::size_t>(got));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::close(ends[0]);
  // Waiting comes only after the pipe is drained. The other way round, vork would wait for room in
  // the pipe while this process waited for vork.
  ProcessRun run = wait_for(child, start);
  run.out = std::move(output);
  return run;
}

TEST(EndToEnd, WaitsForANonBlockingOutputPipe) {
  // Redirected, every change of a figure adds to the progress line: this
  // list makes more output than a pipe holds.
  std::string list;
  // Each of the 30,000 Host lines changes the net figure, and redirected output gets just its four
  // characters: 120,000 bytes before the banner and report are added, against the 64 KiB a Linux
  // pipe holds by default.
  for (int i = 0; i < 15000; ++i) {
    list += "Host,1000,a\nHost,2000,a\n";
  }
  list += ",1,a,b,c,1-2-3,9600\n";
  write_file("many-nets.nl", list);
  const ProcessRun to_file = run_vork({"many-nets.nl"});
  ASSERT_EQ(to_file.status, 0);
  ASSERT_GT(to_file.out.size(), 120'000U);
  const ProcessRun to_pipe = run_vork_into_slow_pipe({"many-nets.nl"});
  EXPECT_EQ(to_pipe.status, 0);
  EXPECT_EQ(to_pipe.out.size(), to_file.out.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print both long texts.
  EXPECT_TRUE(to_pipe.out == to_file.out);
}

TEST(EndToEnd, ReadsAFifoFedByAnotherProcess) {
  const fs::path fifo = scratch() / "fifo.nl";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const pid_t writer = ::fork();
  if (writer == 0) {
    // Blocks until vork opens the other end. The child leaves through _exit, so it does not run
    // the destructors of statics it shares with the parent, such as the scratch folder's.
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    for (int i = 0; i < 2000; ++i) {
      const std::string line =
          ",1,a,b,c,1-555-" + std::to_string(i % 1500) + ",2400,V32B\r\n";
      if (::write(fd, line.data(), line.size()) < 0) {
        ::_exit(1);
      }
    }
    ::_exit(0);
  }
  const ProcessRun run = run_vork({"fifo.nl"});
  ::waitpid(writer, nullptr, 0);
  EXPECT_EQ(run.status, 0);
  // The remainder by 1500 gives 1500 different numbers in the first 1500 lines and repeats the
  // first 500 of them in the rest, hence 500 duplicates.
  EXPECT_NE(run.out.find("2400: 1500 (100.00000%)"), std::string::npos);
  EXPECT_EQ(duplicates_line(run.out),
            "Duplicate nodelist entries:  500 (Not counted)");
}

TEST(EndToEnd, AnUnreadableFileCannotBeOpened) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "running as root: permission bits do not stop reading";
  }
  const fs::path path = write_file("locked.nl", ",1,a,b,c,1-2-3,9600\n");
  fs::permissions(path, fs::perms::none);
  const ProcessRun run = run_vork({"locked.nl"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ending(run), "vork:  Error opening locked.nl!\n");
}

TEST(EndToEnd, AHundredMegabyteLineNeedsNoMoreMemoryThanAShortOne) {
  const fs::path path = scratch() / "long-line.nl";
  {
    std::ofstream out(path, std::ios::binary);
    // The speed comes before the long last field, so the entry can be counted although its line
    // goes on for 100 MiB and has no line feed.
    out << ",1,name,place,op,1-2-3,9600,";
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 100; ++i) {
      out << block;
    }
  }
  const ProcessRun run = run_vork({"long-line.nl"});
  fs::remove(path);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("9600:    1 (100.00000%)"), std::string::npos);
  std::printf(
      "[ figures  ] 100 MB line: peak resident memory %ld KiB, %.3f s\n",
      run.peak_kib, run.seconds);
  if (!sanitized()) {
    // 16 MiB, far less than the line itself, so keeping the whole line in memory would fail here.
    EXPECT_LT(run.peak_kib, 16 * 1024);
  }
}

TEST(EndToEnd, ReadsAListPastFourGibibytes) {
  // A hole, then one entry beyond every offset that 32-bit file positions
  // reach. The hole takes no disk space and reads fast.
  const fs::path path = scratch() / "large.nl";
  // The leading line feed ends the line of zero bytes that the hole reads as, so the entry starts
  // a line of its own.
  const std::string entry = "\n,1,a,b,c,1-2-3,9600\n";
  static_assert(sizeof(off_t) >= 8, "the build sets _FILE_OFFSET_BITS=64");
  // Exactly 2^32, the first offset an unsigned 32-bit position cannot hold. The shift is done in
  // off_t because it would overflow an int.
  const off_t hole = off_t{4} << 30;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, entry.data(), entry.size(), hole),
            static_cast<ssize_t>(entry.size()));
  struct stat status {};
  ASSERT_EQ(::fstat(fd, &status), 0);
  ::close(fd);
  // st_blocks counts units of 512 bytes, so this is 1 MiB: a file with a real hole stays far below
  // it.
  if (status.st_blocks > 2048) {
    fs::remove(path);
    GTEST_SKIP() << "this file system keeps no holes: the test would write "
                    "4 GiB";
  }
  const ProcessRun run = run_vork({"large.nl"});
  fs::remove(path);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("9600:    1 (100.00000%)"), std::string::npos);
}

TEST(EndToEnd, TwoHundredThousandEntriesOnOneNumber) {
  std::string list;
  for (int i = 0; i < 200000; ++i) {
    list += ",1,a,b,c,1-800-555-0199,9600,HST\n";
  }
  write_file("one-number.nl", list);
  const ProcessRun run = run_vork({"one-number.nl"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("9600:    1 (100.00000%)"), std::string::npos);
  // The first entry counts and the other 199,999 are duplicates. The figure outgrows its usual
  // width of four without being cut.
  EXPECT_EQ(duplicates_line(run.out),
            "Duplicate nodelist entries: 199999 (Not counted)");
}

// A list of distinct numbers, ascending byte by byte, or shuffled.
std::string million_entries(bool ascending) {
  std::vector<int> order(1'000'000);
  for (int i = 0; i < 1'000'000; ++i) {
    order[i] = i;
  }
  if (!ascending) {
    // A fixed seed keeps the order the same from run to run with the same library.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
  }
  std::string list;
  // The longest line has 41 characters, so 48 for each entry spares the string from growing while
  // it is filled.
  list.reserve(order.size() * 48);
  char line[96];
  for (int n : order) {
    // The zeros in front make byte order equal to number order: without them 1-10 would sort
    // before 1-9.
    std::snprintf(line, sizeof line, ",%d,Node,Place,Sysop,1-%07d,9600,V32\n",
                  n % 1000, n);
    list += line;
  }
  return list;
}

TEST(EndToEnd, AscendingNumbersCostWhatShuffledOnesCost) {
  write_file("ascending.nl", million_entries(true));
  write_file("shuffled.nl", million_entries(false));
  run_vork({"shuffled.nl"});  // warm the page cache
  // Sorted input is the worst case for a search tree that does not balance itself, as each new
  // number goes to the end of one long branch.
  const ProcessRun ascending = run_vork({"ascending.nl"});
  const ProcessRun shuffled = run_vork({"shuffled.nl"});
  for (const ProcessRun* run : {&ascending, &shuffled}) {
    EXPECT_EQ(run->status, 0);
    EXPECT_NE(run->out.find("9600: 1000000 (100.00000%)"), std::string::npos);
    EXPECT_EQ(duplicates_line(run->out),
              "Duplicate nodelist entries:    0 (Not counted)");
  }
  std::printf(
      "[ figures  ] 1,000,000 entries: ascending %.3f s, %ld KiB; shuffled "
      "%.3f s, %ld KiB; ratio %.2f\n",
      ascending.seconds, ascending.peak_kib, shuffled.seconds,
      shuffled.peak_kib, ascending.seconds / shuffled.seconds);
  // Not a timing target: only a guard against lookups that walk every
  // number, which would make this thousands of times slower.
  EXPECT_LT(ascending.seconds, 10 * shuffled.seconds + 1.0);
}

}  // namespace
