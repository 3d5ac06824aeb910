#include "app/make_diff_run.h"

#include <new>
#include <optional>
#include <string_view>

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

bool read_list(const std::string& path, HeldLines& lines, int err_fd) {
  std::string reason;
  const std::unique_ptr<ByteSource> source =
      open_list(path, std::nullopt, reason);
  if (!source) {
    tell(err_fd, "vork:  " + escape_controls(path) +
                     ": cannot be opened: " + reason + "\n");
    return false;
  }
  if (!lines.read(*source, reason)) {
    tell(err_fd, "vork:  " + escape_controls(path) +
                     ": cannot be read: " + reason + "\n");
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
    if (!read_list(paths[0], older, err_fd) ||
        !read_list(paths[1], newer, err_fd)) {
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
