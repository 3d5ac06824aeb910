#include "chart/chart_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "output/control_escape.h"
#include "output/descriptor_write.h"

namespace vork::lists {
namespace {

// Enough of a file to see past an SVG's declaration and opening comments.
constexpr std::size_t kHeadBytes = 4096;

bool same_file(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Whether `path` is, or names the same file as, one of `lists`.
bool is_a_list_read(const std::string& path, const struct stat* target,
                    const std::vector<std::string>& lists) {
  for (const std::string& list : lists) {
    if (list == path) {
      return true;
    }
    if (target == nullptr) {
      continue;
    }
    struct stat status {};
    const int got = list == "-" ? ::fstat(STDIN_FILENO, &status)
                                : ::stat(list.c_str(), &status);
    if (got == 0 && same_file(status, *target)) {
      return true;
    }
  }
  return false;
}

// The first bytes of the regular file `path`; false when it cannot be read.
bool read_head(const std::string& path, std::string& head) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return false;
  }
  head.resize(kHeadBytes);
  std::size_t filled = 0;
  bool failed = false;
  while (filled < kHeadBytes) {
    const ssize_t got = ::read(fd, head.data() + filled, kHeadBytes - filled);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      failed = got < 0;
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  head.resize(filled);
  return !failed;
}

// Passes over `text` up to and past `end`; false when `end` is not there.
bool skip_past(std::string_view& text, std::string_view end) {
  const std::size_t at = text.find(end);
  if (at == std::string_view::npos) {
    return false;
  }
  text.remove_prefix(at + end.size());
  return true;
}

void skip_white_space(std::string_view& text) {
  const std::size_t at = text.find_first_not_of(" \t\r\n");
  text.remove_prefix(at == std::string_view::npos ? text.size() : at);
}

// The message of a refusal, the name shown safely.
std::string refusal(const std::string& path, const char* why) {
  return "--chart would write over " + escape_controls(path) + ", " + why;
}

// Writes `svg` straight to what `path` names (a pipe, a terminal).
std::string write_straight(const std::string& path, std::string_view svg) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    return std::strerror(errno);
  }
  const DescriptorWrite wrote = write_whole(fd, svg);
  const int close_error = ::close(fd) != 0 ? errno : 0;
  if (!wrote) {
    return wrote.error != 0 ? std::strerror(wrote.error) : "no room";
  }
  return close_error != 0 ? std::strerror(close_error) : std::string();
}

// The permission bits a new file gets from the process's umask.
mode_t new_file_mode() {
  // Reading the umask sets it; the chart is written after every list is
  // read, with no other thread left to make a file meanwhile.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The folder part of `path`, with its slash: the place for the temporary
// file.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Writes `svg` whole to the open temporary file `fd`; the reason when it
// failed. Closes `fd` either way.
std::string fill_and_close(int fd, std::string_view svg, mode_t mode) {
  std::string reason;
  if (::fchmod(fd, mode) != 0) {
    reason = std::strerror(errno);
  }
  if (reason.empty()) {
    const DescriptorWrite wrote = write_whole(fd, svg);
    if (!wrote) {
      reason = wrote.error != 0 ? std::strerror(wrote.error) : "no room";
    }
  }
  // On its disk before it takes the old file's place: a crash between the
  // two must not leave an empty chart where a whole one was.
  if (reason.empty() && ::fsync(fd) != 0) {
    reason = std::strerror(errno);
  }
  // Some file systems tell of a failed write only when it is closed.
  if (::close(fd) != 0 && reason.empty()) {
    reason = std::strerror(errno);
  }
  return reason;
}

}  // namespace

bool looks_like_svg(std::string_view head) {
  if (head.starts_with("\xef\xbb\xbf")) {
    head.remove_prefix(3);
  }
  for (;;) {
    skip_white_space(head);
    if (head.starts_with("<?")) {
      if (!skip_past(head, "?>")) {
        return false;
      }
    } else if (head.starts_with("<!--")) {
      if (!skip_past(head, "-->")) {
        return false;
      }
    } else if (head.starts_with("<!")) {
      if (!skip_past(head, ">")) {
        return false;
      }
    } else {
      break;
    }
  }
  if (!head.starts_with("<svg") || head.size() == 4) {
    return false;
  }
  const char after = head[4];
  return after == '>' || after == '/' || after == ' ' || after == '\t' ||
         after == '\r' || after == '\n';
}

std::string chart_target_refusal(const std::string& path,
                                 const std::vector<std::string>& lists) {
  if (path == "-") {
    return {};
  }
  struct stat target {};
  const bool exists = ::stat(path.c_str(), &target) == 0;
  if (is_a_list_read(path, exists ? &target : nullptr, lists)) {
    return refusal(path, "one of the lists read");
  }
  if (!exists) {
    return {};
  }
  if (S_ISDIR(target.st_mode)) {
    return refusal(path, "a folder");
  }
  if (S_ISFIFO(target.st_mode) || S_ISCHR(target.st_mode)) {
    return {};
  }
  if (!S_ISREG(target.st_mode)) {
    return refusal(path, "which is not a file of its own");
  }
  if (target.st_size == 0) {
    return {};
  }
  std::string head;
  if (!read_head(path, head)) {
    return refusal(path, "which cannot be read to tell whether it is an SVG");
  }
  if (!looks_like_svg(head)) {
    return refusal(path, "which is not an SVG");
  }
  return {};
}

std::string write_chart_file(const std::string& path, std::string_view svg) {
  // A link to the chart stays a link: the file it names is replaced.
  std::string target = path;
  if (char* const resolved = ::realpath(path.c_str(), nullptr)) {
    target = resolved;
    std::free(resolved);
  }
  struct stat status {};
  const bool exists = ::stat(target.c_str(), &status) == 0;
  if (exists && (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode))) {
    return write_straight(target, svg);
  }
  std::string temporary = folder_of(target) + ".vork-chart-XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    return std::strerror(errno);
  }
  const mode_t mode = exists ? status.st_mode & 07777 : new_file_mode();
  std::string reason = fill_and_close(fd, svg, mode);
  if (reason.empty() && ::rename(temporary.c_str(), target.c_str()) != 0) {
    reason = std::strerror(errno);
  }
  if (!reason.empty()) {
    ::unlink(temporary.c_str());
  }
  return reason;
}

}  // namespace vork::lists
