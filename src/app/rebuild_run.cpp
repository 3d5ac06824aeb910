/*
 * Chains diffs onto a list: run_rebuild opens the list, has rebuild_step make a new HeldList from
 * the current source and one diff, and opens that list as the source for the next pass. Nothing
 * goes to `out_fd` until the loop has ended, so a step that cannot be applied leaves the output
 * untouched. A CRC mismatch only changes the status, which is carried to the end.
 */
#include "app/rebuild_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "classic/driver.h"
#include "diffs/line_sink.h"
#include "diffs/rebuild.h"
#include "output/descriptor_write.h"

namespace vork::lists {
namespace {

// Messages are best effort: there is nowhere to report that they failed.
void tell(int fd, std::string_view text) { write_whole(fd, text); }

// A CRC as list headers write it: five digits at least.
std::string crc_text(std::int64_t crc) {
  // A 64-bit value takes at most 20 characters and the closing null, so 32 is enough; 42 becomes
  // "00042".
  char text[32];
  std::snprintf(text, sizeof text, "%05lld", static_cast<long long>(crc));
  return text;
}

std::unique_ptr<ByteSource> open_or_tell(SourceOpener& opener,
                                         const std::string& path, int err_fd) {
  // Cleared so that an opener that fails without setting errno does not have an older error given
  // as its reason.
  errno = 0;
  std::unique_ptr<ByteSource> source = opener.open(path.c_str());
  if (!source) {
    // Copied before the message is built, since allocating its strings may change errno.
    const int error = errno;
    tell(err_fd, "vork:  " + path + ": cannot be opened" +
                     (error != 0 ? std::string(": ") + std::strerror(error)
                                 : std::string()) +
                     "\n");
  }
  return source;
}

}  // namespace

int run_rebuild(const std::vector<std::string>& paths, SourceOpener& opener,
                int out_fd, int err_fd) {
  if (paths.size() < 2) {
    tell(err_fd, "usage: vork --rebuild LIST DIFF... > OUT\n");
    return kExitUsage;
  }
  std::unique_ptr<ByteSource> older = open_or_tell(opener, paths[0], err_fd);
  if (!older) {
    return kExitFailure;
  }
  // The list the current step reads, once a step has rebuilt one; `older`
  // reads it, so it is replaced only after `older` is.
  std::unique_ptr<HeldList> held;
  int status = kExitReport;
  for (std::size_t i = 1; i < paths.size(); ++i) {
    const std::string& name = paths[i];
    const std::unique_ptr<ByteSource> diff = open_or_tell(opener, name, err_fd);
    std::unique_ptr<HeldList> newer(new (std::nothrow) HeldList);
    if (!diff || !newer) {
      // A diff that did not open has been told by open_or_tell; only a failed allocation still
      // needs its message.
      if (diff) {
        tell(err_fd, "vork:  out of memory\n");
      }
      return kExitFailure;
    }
    const RebuildStep step = rebuild_step(*older, *diff, *newer);
    if (!step.applied.ok()) {
      tell(err_fd, "vork:  " + name + ": " + step.applied.describe() + "\n");
      return kExitFailure;
    }
    if (!step.crc_matches()) {
      tell(err_fd, "vork:  " + name + ": the rebuilt list's CRC is " +
                       crc_text(step.header->crc_computed) +
                       ", but its first line states " +
                       crc_text(*step.header->crc_stated) + "\n");
      status = kExitFailure;
    }
    // On the first pass this lets go of LIST itself; later it ends the reader of the text that the
    // next line frees.
    older.reset();
    held = std::move(newer);
    older = held->open();
    if (!older) {
      tell(err_fd, "vork:  out of memory\n");
      return kExitFailure;
    }
  }
  FdSink out(out_fd);
  // `held` is set here: at least one diff was given, and a pass that does not set it returns.
  if (!(out.write(held->text()) && out.write("\x1a") && out.flush())) {
    tell(err_fd, "vork:  the rebuilt list could not be written: " +
                     out.failure_reason() + "\n");
    return kExitFailure;
  }
  return status;
}

int run_rebuild(const std::vector<std::string>& paths, int out_fd, int err_fd) {
  FileOpener files;
  return run_rebuild(paths, files, out_fd, err_fd);
}

}  // namespace vork::lists
