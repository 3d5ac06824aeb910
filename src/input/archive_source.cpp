#include "input/archive_source.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "input/file_look.h"
#include "input/formats/arc_source.h"
#include "input/formats/libarchive_walker.h"
#include "input/input_file.h"
#include "input/member_name.h"
#include "input/member_walker.h"

namespace vork::lists {
namespace {

constexpr const char* kOutOfMemory = "out of memory";
constexpr const char* kNoNodelist = "no nodelist in the archive";
constexpr int kEndOfText = 26;
constexpr std::size_t kDiscardBuffer = std::size_t{64} * 1024;

// An archive found damaged before its list was reached.
class FailedSource final : public ByteSource {
 public:
  explicit FailedSource(std::string reason) : reason_(std::move(reason)) {}
  long read(char* /*buffer*/, std::size_t /*capacity*/) override { return -1; }
  std::string failure_reason() const override { return reason_; }

 private:
  std::string reason_;
};

// A member's data, then the rest of the archive passed over: its end is
// the archive's end, so that damage anywhere after the member fails the
// reading too.
class MemberSource final : public ByteSource {
 public:
  explicit MemberSource(std::unique_ptr<MemberWalker> walker)
      : walker_(std::move(walker)) {}

  long read(char* buffer, std::size_t capacity) override {
    try {
      return read_on(buffer, capacity);
    } catch (const std::bad_alloc&) {
      state_ = State::failed;
      reason_ = kOutOfMemory;
      return -1;
    }
  }

  std::string failure_reason() const override {
    return reason_.empty() ? walker_->failure_reason() : reason_;
  }

 private:
  enum class State { member, rest, end, failed };

  long read_on(char* buffer, std::size_t capacity) {
    if (state_ == State::member) {
      const long got = walker_->read(buffer, capacity);
      if (got > 0 && std::memchr(buffer, kEndOfText, got) != nullptr) {
        // Every reader of a nodelist stops at its first byte 26 and asks
        // for nothing more: the rest is checked now, before the text's last
        // piece is handed out, or damage after it would go unseen.
        state_ = State::rest;
        return finish(true) ? got : -1;
      }
      if (got != 0) {
        if (got < 0) {
          state_ = State::failed;
        }
        return got;
      }
      state_ = State::rest;
    }
    return finish(false) ? 0 : -1;
  }

  // Reads what is left of the member, if anything, and passes over the rest
  // of the archive; false when anything in them is damaged.
  bool finish(bool member_left) {
    if (state_ == State::rest && member_left) {
      std::vector<char> discard(kDiscardBuffer);
      long got = 0;
      while ((got = walker_->read(discard.data(), discard.size())) > 0) {
      }
      if (got < 0) {
        state_ = State::failed;
      }
    }
    Member member;
    while (state_ == State::rest) {
      switch (walker_->next(member)) {
        case MemberWalker::Step::member:
          break;
        case MemberWalker::Step::end:
          state_ = State::end;
          break;
        case MemberWalker::Step::failed:
          state_ = State::failed;
          break;
      }
    }
    return state_ == State::end;
  }

  std::unique_ptr<MemberWalker> walker_;
  State state_ = State::member;
  std::string reason_;
};

template <typename Source, typename... Arguments>
std::unique_ptr<ByteSource> make_source(std::string& reason,
                                        Arguments&&... arguments) {
  std::unique_ptr<ByteSource> source(
      new (std::nothrow) Source(std::forward<Arguments>(arguments)...));
  if (!source) {
    reason = kOutOfMemory;
  }
  return source;
}

std::unique_ptr<MemberWalker> make_walker(
    FileKind kind, const std::shared_ptr<const InputFile>& input) {
  return kind == FileKind::arc ? make_arc_walker(input)
                               : make_libarchive_walker(kind, input);
}

// Whether `member` is the one asked for: by name, or without a name the
// first nodelist by its day number.
bool is_wanted(const Member& member, const std::optional<std::string>& name) {
  return member.regular &&
         (name ? member.name == *name : is_day_numbered(member.name));
}

std::unique_ptr<ByteSource> open_member(
    FileKind kind, const std::shared_ptr<const InputFile>& input,
    const std::optional<std::string>& name, std::string& reason) {
  std::unique_ptr<MemberWalker> walker = make_walker(kind, input);
  if (!walker) {
    reason = kOutOfMemory;
    return nullptr;
  }
  Member member;
  int regular_files = 0;
  for (;;) {
    const MemberWalker::Step step = walker->next(member);
    if (step == MemberWalker::Step::failed) {
      return make_source<FailedSource>(reason, walker->failure_reason());
    }
    if (step == MemberWalker::Step::end) {
      break;
    }
    if (member.whole_stream) {
      if (name) {
        reason = "a compressed file has no members";
        return nullptr;
      }
      return make_source<MemberSource>(reason, std::move(walker));
    }
    if (is_wanted(member, name)) {
      return make_source<MemberSource>(reason, std::move(walker));
    }
    regular_files += member.regular ? 1 : 0;
  }
  if (name || regular_files != 1) {
    reason = name ? "no member " + *name + " in the archive" : kNoNodelist;
    return nullptr;
  }
  // No member is named by a day: the only regular file is the list. A
  // second pass, since only the end of the first one could tell.
  walker = make_walker(kind, input);
  if (!walker) {
    reason = kOutOfMemory;
    return nullptr;
  }
  for (;;) {
    switch (walker->next(member)) {
      case MemberWalker::Step::member:
        if (member.regular) {
          return make_source<MemberSource>(reason, std::move(walker));
        }
        break;
      case MemberWalker::Step::end:
        return make_source<FailedSource>(reason,
                                         "the archive changed while read");
      case MemberWalker::Step::failed:
        return make_source<FailedSource>(reason, walker->failure_reason());
    }
  }
}

Contents list_members(FileKind kind,
                      const std::shared_ptr<const InputFile>& input) {
  Contents contents;
  contents.kind = kind;
  std::unique_ptr<MemberWalker> walker = make_walker(kind, input);
  if (!walker) {
    contents.failure = ListFailure::cannot_read;
    contents.reason = kOutOfMemory;
    return contents;
  }
  std::vector<std::string> regular_files;
  Member member;
  for (;;) {
    switch (walker->next(member)) {
      case MemberWalker::Step::member:
        if (member.whole_stream) {
          contents.lists.emplace_back(std::nullopt);
          return contents;
        }
        if (!member.regular) {
          break;
        }
        if (is_day_numbered(member.name)) {
          contents.lists.emplace_back(member.name);
        }
        // The names of every regular file are kept only while one may be
        // the sole one.
        if (regular_files.size() < 2) {
          regular_files.push_back(member.name);
        }
        break;
      case MemberWalker::Step::end:
        if (contents.lists.empty() && regular_files.size() == 1) {
          contents.lists.emplace_back(regular_files.front());
        }
        if (contents.lists.empty()) {
          contents.failure = ListFailure::cannot_open;
          contents.reason = kNoNodelist;
        }
        return contents;
      case MemberWalker::Step::failed:
        contents.lists.clear();
        contents.failure = ListFailure::cannot_read;
        contents.reason = walker->failure_reason();
        return contents;
    }
  }
}

Contents contents_of(const LookedAt& looked) {
  Contents contents;
  contents.kind = looked.kind;
  contents.failure = looked.failure;
  contents.reason = looked.reason;
  if (!contents.ok()) {
    return contents;
  }
  if (looked.head.after == Head::After::failure) {
    contents.failure = ListFailure::cannot_read;
    contents.reason = looked.head.reason;
    return contents;
  }
  if (looked.is_text()) {
    contents.lists.emplace_back(std::nullopt);
    return contents;
  }
  return list_members(looked.kind, looked.archive);
}

std::unique_ptr<ByteSource> open_looked_at(
    LookedAt& looked, const std::optional<std::string>& member,
    std::string& reason) {
  switch (looked.failure) {
    case ListFailure::none:
      break;
    case ListFailure::cannot_open:
      reason = looked.reason;
      return nullptr;
    case ListFailure::cannot_read:
      return make_source<FailedSource>(reason, looked.reason);
  }
  if (!looked.is_text()) {
    return open_member(looked.kind, looked.archive, member, reason);
  }
  if (member) {
    reason = "a plain text has no members";
    return nullptr;
  }
  return take_text(looked, reason);
}

std::unique_ptr<ByteSource> open_path(const std::string& path,
                                      const std::optional<std::string>& member,
                                      std::string& reason,
                                      bool dash_is_standard_input) {
  try {
    const bool standard_input = dash_is_standard_input && path == "-";
    if (standard_input || is_read_once(path)) {
      const std::lock_guard lock(read_once_mutex());
      return open_looked_at(look_once(path, standard_input), member, reason);
    }
    LookedAt looked = look_at_file(path);
    return open_looked_at(looked, member, reason);
  } catch (const std::bad_alloc&) {
    reason = kOutOfMemory;
    return nullptr;
  }
}

}  // namespace

Contents list_contents(const std::string& path) {
  try {
    if (path == "-" || is_read_once(path)) {
      const std::lock_guard lock(read_once_mutex());
      return contents_of(look_once(path, path == "-"));
    }
    return contents_of(look_at_file(path));
  } catch (const std::bad_alloc&) {
    Contents contents;
    contents.failure = ListFailure::cannot_read;
    contents.reason = kOutOfMemory;
    return contents;
  }
}

std::unique_ptr<ByteSource> open_list(const std::string& path,
                                      const std::optional<std::string>& member,
                                      std::string& reason) {
  return open_path(path, member, reason, true);
}

std::unique_ptr<ByteSource> ArchiveOpener::open(const char* name) {
  reason_.clear();
  return open_path(name, std::nullopt, reason_, false);
}

}  // namespace vork::lists
