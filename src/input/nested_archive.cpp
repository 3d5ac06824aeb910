/*
 * Recognises an archive stored as a member of another, works out paths into it, and copies it to a
 * temporary file that can be walked as an input of its own. A walker only moves forward, so bytes
 * taken by read_member_start must be handed to copy_member as its head, or the copy would lack
 * them. copy_member_on serves when the bytes already taken lie in an earlier copy instead.
 */
#include "input/nested_archive.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace vork::lists {
namespace {

// The rest of a member's data, as a source to copy.
class MemberData final : public ByteSource {
 public:
  explicit MemberData(MemberWalker& walker) : walker_(walker) {}
  long read(char* buffer, std::size_t capacity) override {
    return walker_.read(buffer, capacity);
  }
  std::string failure_reason() const override {
    return walker_.failure_reason();
  }

 private:
  // Borrowed: the walker must outlive this source, and each read moves it on.
  MemberWalker& walker_;
};

// Nothing more: a member read to its end in its head.
class EmptySource final : public ByteSource {
 public:
  long read(char* /*buffer*/, std::size_t /*capacity*/) override { return 0; }
  std::string failure_reason() const override { return {}; }
};

constexpr std::size_t kCopyBlock = std::size_t{64} * 1024;

}  // namespace

FileKind packed_kind(std::string_view head) {
  return sniff_kind(head.substr(0, kSniffBytes));
}

bool is_packed(std::string_view head) {
  return packed_kind(head) != FileKind::plain;
}

std::string path_inside(const std::string& outer,
                        const std::optional<std::string>& inner) {
  return inner ? outer + kPathSeparator + *inner : outer;
}

std::optional<std::optional<std::string>> inside_member(
    const std::string& path, const std::string& outer) {
  if (path == outer) {
    // An engaged result holding an empty one: the path matched, with nothing named inside.
    return std::optional<std::string>();
  }
  // The rest must not be empty: for outer "A.ZIP", "A.ZIP:B" gives "B", while "A.ZIP:" and
  // "A.ZIPX" match nothing.
  if (path.size() > outer.size() + 1 && path.starts_with(outer) &&
      path[outer.size()] == kPathSeparator) {
    return std::optional<std::string>(path.substr(outer.size() + 1));
  }
  return std::nullopt;
}

std::shared_ptr<const InputFile> copy_member(MemberWalker& walker,
                                             std::string_view head, bool ended,
                                             std::string& reason,
                                             bool& data_failed) {
  MemberData data(walker);
  EmptySource nothing;
  ByteSource& rest = ended ? static_cast<ByteSource&>(nothing) : data;
  std::shared_ptr<const InputFile> copy =
      InputFile::spool(head, rest, reason, data_failed);
  if (!copy && reason.empty()) {
    reason = "out of memory";
  }
  return copy;
}

std::shared_ptr<const InputFile> copy_member_on(MemberWalker& walker,
                                                const InputFile& copied,
                                                std::string& reason,
                                                bool& data_failed) {
  // Stays false when the temporary file or the earlier copy fails; only a failing walker sets it.
  data_failed = false;
  SpoolWriter writer;
  if (!writer.start(reason)) {
    return nullptr;
  }
  std::vector<char> block(kCopyBlock);
  for (std::int64_t at = 0; at < copied.size();) {
    const long got = copied.read_at(at, block.data(), block.size());
    if (got <= 0) {
      // Zero bytes before the known size must end the loop, as `at` would never advance.
      reason = got < 0 ? std::strerror(errno) : "the temporary file was cut";
      return nullptr;
    }
    if (!writer.append(block.data(), static_cast<std::size_t>(got), reason)) {
      return nullptr;
    }
    at += got;
  }
  // The walker must stand just after the last byte in `copied`, or the new file gets a gap or a
  // repeat.
  for (;;) {
    const long got = walker.read(block.data(), block.size());
    if (got < 0) {
      data_failed = true;
      reason = walker.failure_reason();
      return nullptr;
    }
    if (got == 0) {
      return writer.finish(reason);
    }
    if (!writer.append(block.data(), static_cast<std::size_t>(got), reason)) {
      return nullptr;
    }
  }
}

// With size 512, a 300-byte member sets `ended`; one of exactly 512 does not, since the loop stops
// before a read returns 0.
bool read_member_start(MemberWalker& walker, std::string& head,
                       std::size_t size, bool& ended) {
  head.resize(size);
  std::size_t filled = 0;
  ended = false;
  bool failed = false;
  while (filled < head.size()) {
    const long got = walker.read(head.data() + filled, head.size() - filled);
    if (got <= 0) {
      failed = got < 0;
      ended = got == 0;
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  head.resize(filled);
  return !failed;
}

}  // namespace vork::lists
