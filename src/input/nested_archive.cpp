#include "input/nested_archive.h"

#include <new>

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
  MemberWalker& walker_;
};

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
    return std::optional<std::string>();
  }
  if (path.size() > outer.size() + 1 && path.starts_with(outer) &&
      path[outer.size()] == kPathSeparator) {
    return std::optional<std::string>(path.substr(outer.size() + 1));
  }
  return std::nullopt;
}

std::shared_ptr<const InputFile> copy_member(MemberWalker& walker,
                                             std::string_view head,
                                             std::string& reason) {
  MemberData data(walker);
  bool data_failed = false;
  std::shared_ptr<const InputFile> copy =
      InputFile::spool(head, data, reason, data_failed);
  if (!copy && reason.empty()) {
    reason = "out of memory";
  }
  return copy;
}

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
