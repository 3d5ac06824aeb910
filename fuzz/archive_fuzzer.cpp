// libFuzzer target for archives and compressed files: the fuzzer's bytes
// are a file that begins as one (ZIP, 7z, RAR, LHA, tar, ARC, gzip, bzip2,
// xz, lzma, zstd, compress). Every nodelist in it opens and reads to its
// end or to a failure, never a crash, and the classic run on the archive
// prints what it prints for the first list's unpacked text. Bytes that are
// no archive are the other targets' work and are passed over.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_runs.h"
#include "input/archive_source.h"
#include "input/file_kind.h"
#include "input/member_choice.h"

namespace {

using namespace vork;
using namespace vork::fuzz;
using namespace vork::lists;

// Unpacked text is kept only while it is this small: a bomb is fine, but
// the comparison needs the text whole.
constexpr std::size_t kLargestText = std::size_t{1} << 20;

// The bytes as a file of their own, for as long as it lives.
class MemoryFile {
 public:
  explicit MemoryFile(std::string_view bytes)
      : fd_(::memfd_create("vork-fuzz", 0)) {
    std::size_t written = 0;
    while (fd_ >= 0 && written < bytes.size()) {
      const ssize_t n =
          ::write(fd_, bytes.data() + written, bytes.size() - written);
      if (n <= 0) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
      written += static_cast<std::size_t>(n);
    }
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }

  bool ok() const { return fd_ >= 0; }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

// A list's unpacked text; null when reading failed or it is too large.
std::optional<std::string> read_whole(ByteSource& source) {
  std::string text;
  char buffer[4096];
  for (long got; (got = source.read(buffer, sizeof buffer)) != 0;) {
    if (got < 0 || text.size() > kLargestText) {
      return std::nullopt;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// The classic run on the archive itself, opened as the program opens it.
Result run_on_file(const std::string& path) {
  CapturingConsole console;
  FailingAllocator allocator;
  ArchiveOpener archives;
  Result result;
  RunEnvironment environment{console, allocator, archives, 1, &result.totals};
  const char* arguments[] = {"vork", path.c_str()};
  result.status = run_vork(2, arguments, environment);
  result.output = console.text();
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view bytes = as_text(data, size);
  if (sniff_kind(bytes.substr(0, kSniffBytes)) == FileKind::plain) {
    return 0;
  }
  const MemoryFile file(bytes);
  if (!file.ok()) {
    return 0;
  }
  const std::string path = file.path();
  const Contents contents = list_contents(path);
  // The classic run reads the first list that is not a weekly diff: the
  // comparison is made when that is the first list, or the only one.
  std::optional<std::string> first_text;
  for (const std::optional<std::string>& member : contents.lists) {
    std::string reason;
    const std::unique_ptr<ByteSource> source = open_list(path, member, reason);
    if (!source) {
      continue;
    }
    std::optional<std::string> text = read_whole(*source);
    if (member == contents.lists.front() &&
        (contents.lists.size() == 1 ||
         (text && !looks_like_weekly_diff(*text)))) {
      first_text = std::move(text);
    }
  }
  if (!first_text) {
    return 0;
  }
  // Only the file's name differs between the two runs' messages, and a
  // report names none.
  const Result plain = run(*first_text, {}, {});
  if (plain.status == kExitReport) {
    const Result archived = run_on_file(path);
    require(archived.status == kExitReport && archived.output == plain.output,
            "an archive reads as its unpacked text", archived.output);
  }
  return 0;
}
