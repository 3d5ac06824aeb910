#include "app/make_diff_run.h"

#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "classic/driver.h"
#include "diffs/diff_maker.h"
#include "diffs/line_sink.h"
#include "input/archive_source.h"
#include "output/control_escape.h"
#include "output/descriptor_write.h"

namespace vork::lists {
namespace {

// Messages are best effort: there is nowhere to report that they failed.
void tell(int fd, std::string_view text) { write_whole(fd, text); }

std::unique_ptr<ByteSource> open_or_tell(const std::string& path, int err_fd) {
  std::string reason;
  std::unique_ptr<ByteSource> source = open_list(path, std::nullopt, reason);
  if (!source) {
    tell(err_fd, "vork:  " + escape_controls(path) +
                     ": cannot be opened: " + reason + "\n");
  }
  return source;
}

// Reads both lists, the newer on a thread of its own while this one reads
// the older (on this one too where no thread can be started). False, with
// the messages said in the order of the lists, when either is not read.
bool read_both(const std::vector<std::string>& paths, HeldLines& older,
               HeldLines& newer, int err_fd) {
  const std::unique_ptr<ByteSource> older_source =
      open_or_tell(paths[0], err_fd);
  if (!older_source) {
    return false;
  }
  const std::unique_ptr<ByteSource> newer_source =
      open_or_tell(paths[1], err_fd);
  if (!newer_source) {
    return false;
  }
  std::string newer_reason;
  bool newer_read = false;
  const auto read_newer = [&] {
    try {
      newer_read = newer.read(*newer_source, newer_reason);
    } catch (...) {
      // Only memory can run out here; it must not leave the thread.
      newer_reason = "out of memory";
    }
  };
  std::thread reader;
  try {
    reader = std::thread(read_newer);
  } catch (const std::system_error&) {
  }
  std::string older_reason;
  const bool older_read = older.read(*older_source, older_reason);
  if (reader.joinable()) {
    reader.join();
  } else {
    read_newer();
  }
  if (!older_read) {
    tell(err_fd, "vork:  " + escape_controls(paths[0]) +
                     ": cannot be read: " + older_reason + "\n");
    return false;
  }
  if (!newer_read) {
    tell(err_fd, "vork:  " + escape_controls(paths[1]) +
                     ": cannot be read: " + newer_reason + "\n");
    return false;
  }
  return true;
}

}  // namespace

int run_make_diff(const std::vector<std::string>& paths, int out_fd,
                  int err_fd) {
  if (paths.size() != 2) {
    tell(err_fd, "usage: vork --make-diff OLD NEW > NODEDIFF\n");
    return kExitUsage;
  }
  if (paths[0] == "-" && paths[1] == "-") {
    tell(err_fd, "vork:  OLD and NEW cannot both be standard input\n");
    return kExitUsage;
  }
  try {
    HeldLines older;
    HeldLines newer;
    if (!read_both(paths, older, newer, err_fd)) {
      return kExitFailure;
    }
    if (older.size() == 0) {
      tell(err_fd, "vork:  " + escape_controls(paths[0]) +
                       ": is empty: a diff begins with its first line\n");
      return kExitFailure;
    }
    if (newer.size() > 0 && newer[0] == older[0]) {
      // Appliers that take the first line for the week's check will not
      // tell this week's list from last week's.
      tell(err_fd, "vork:  " + escape_controls(paths[1]) +
                       ": its first line is the same as " +
                       escape_controls(paths[0]) +
                       "'s (the diff is valid all the same)\n");
    }
    const std::vector<DiffCommand> commands = line_diff_commands(older, newer);
    FdSink out(out_fd);
    if (!(write_nodediff(older, newer, commands, out) && out.flush())) {
      tell(err_fd, "vork:  the diff could not be written: " +
                       out.failure_reason() + "\n");
      return kExitFailure;
    }
  } catch (const std::bad_alloc&) {
    tell(err_fd, "vork:  out of memory\n");
    return kExitFailure;
  }
  return kExitReport;
}

}  // namespace vork::lists
