#include "input/file_look.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <new>
#include <utility>

namespace vork::lists {
namespace {

Head read_head(ByteSource& source) {
  Head head;
  head.bytes.resize(kSniffBytes);
  std::size_t filled = 0;
  while (filled < kSniffBytes) {
    const long got =
        source.read(head.bytes.data() + filled, kSniffBytes - filled);
    if (got <= 0) {
      head.after = got < 0 ? Head::After::failure : Head::After::end;
      if (got < 0) {
        head.reason = source.failure_reason();
      }
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  head.bytes.resize(filled);
  return head;
}

std::string open_failure_reason(const std::string& path, int error) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    return std::strerror(EISDIR);
  }
  return error != 0 ? std::strerror(error) : "cannot be opened";
}

// The file at `path`, opened to be looked at; null, with the failure told
// in `looked`, when it cannot be.
std::unique_ptr<ByteSource> open_to_look(const std::string& path,
                                         LookedAt& looked) {
  errno = 0;
  std::unique_ptr<ByteSource> source = FileOpener().open(path.c_str());
  if (!source) {
    looked.failure = ListFailure::cannot_open;
    looked.reason = open_failure_reason(path, errno);
  }
  return source;
}

// Reads the head of `source` and tells its kind; a plain text keeps
// `source` for the rest of it. Whether it was a text.
bool look_at_head(LookedAt& looked, std::unique_ptr<ByteSource>& source) {
  looked.head = read_head(*source);
  looked.kind = sniff_kind(looked.head.bytes);
  if (!looked.is_text()) {
    return false;
  }
  looked.text = std::move(source);
  return true;
}

// Sniffs `source` and keeps it for a plain text; an archive is copied to a
// temporary file, since `source` can be read only once.
void look_at_stream(LookedAt& looked, std::unique_ptr<ByteSource> source,
                    int regular_fd = -1, off_t start = -1) {
  if (look_at_head(looked, source)) {
    return;
  }
  if (regular_fd >= 0 && start >= 0) {
    looked.archive = InputFile::borrow(regular_fd, start, looked.reason);
    if (looked.archive) {
      return;
    }
  }
  bool source_failed = false;
  looked.archive = InputFile::spool(looked.head.bytes, *source, looked.reason,
                                    source_failed);
  if (!looked.archive) {
    looked.failure =
        source_failed ? ListFailure::cannot_read : ListFailure::cannot_open;
  }
}

}  // namespace

std::mutex& read_once_mutex() {
  static std::mutex mutex;
  return mutex;
}

LookedAt& look_once(const std::string& path, bool standard_input) {
  static std::map<std::string, LookedAt> looked_at;
  const std::string key = standard_input ? std::string(1, '\0') : path;
  const auto [place, first_time] = looked_at.try_emplace(key);
  LookedAt& looked = place->second;
  if (!first_time) {
    return looked;
  }
  if (standard_input) {
    // Standard input stays open: later readers of the process may want it.
    std::unique_ptr<ByteSource> source = open_descriptor(STDIN_FILENO, false);
    if (!source) {
      looked.failure = ListFailure::cannot_open;
      looked.reason = "out of memory";
      return looked;
    }
    const off_t start = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    look_at_stream(looked, std::move(source), STDIN_FILENO, start);
    return looked;
  }
  std::unique_ptr<ByteSource> source = open_to_look(path, looked);
  if (source) {
    look_at_stream(looked, std::move(source));
  }
  return looked;
}

LookedAt look_at_file(const std::string& path) {
  LookedAt looked;
  std::unique_ptr<ByteSource> source = open_to_look(path, looked);
  if (!source || look_at_head(looked, source)) {
    return looked;
  }
  looked.archive = InputFile::open(path, looked.reason);
  if (!looked.archive) {
    looked.failure = ListFailure::cannot_open;
  }
  return looked;
}

bool is_read_once(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
         !S_ISDIR(status.st_mode);
}

std::unique_ptr<ByteSource> take_text(LookedAt& looked, std::string& reason) {
  if (!looked.text) {
    reason = "it was read already and cannot be read again";
    return nullptr;
  }
  // The head was read from the file's start: reading at offsets may read
  // the file itself. What follows the head is as its reading ended.
  const HeadThenRest::After after =
      looked.head.after == Head::After::more  ? HeadThenRest::After::rest
      : looked.head.after == Head::After::end ? HeadThenRest::After::end
                                              : HeadThenRest::After::failure;
  std::unique_ptr<ByteSource> source(new (std::nothrow) HeadThenRest(
      std::move(looked.head.bytes), std::move(looked.text),
      HeadThenRest::Offsets::of_rest, after, std::move(looked.head.reason)));
  if (!source) {
    reason = "out of memory";
  }
  return source;
}

}  // namespace vork::lists
