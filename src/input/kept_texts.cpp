#include "input/kept_texts.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <set>
#include <vector>

#include "input/member_choice.h"
#include "input/member_opener.h"
#include "input/member_source.h"
#include "input/nested_archive.h"

namespace vork::lists {
namespace {

constexpr int kEndOfText = 26;
constexpr std::size_t kReadBlock = std::size_t{64} * 1024;
// What all kept texts of the process may take of the temporary files' disk
// at once; lists past it are read from their archives when opened.
constexpr std::int64_t kRoomForTexts = std::int64_t{4} << 30;
// A failure in a list's data leaves the pass failed; a fresh pass walks
// past that list to go on. A damaged solid archive would make each such
// walk unpack all before it again: past this many, no more data is read.
constexpr int kMostFreshPasses = 16;
// In an archive whose walks seek past what they do not read (zip, tar, LHA,
// ARC), a list opened by walking to it costs its own text and a step over
// each header: the first lists are left to that, so that they are unpacked
// on the threads that read them. Past this many, each further walk would
// step over many headers again: their texts are kept.
constexpr std::size_t kListsWalkedTo = 64;

// Whether reaching a member means unpacking all that comes before it: a tar
// inside a compressed stream, a solid 7z or RAR archive.
bool unpacks_to_reach(FileKind kind) {
  return is_compressed_stream(kind) || kind == FileKind::seven_zip ||
         kind == FileKind::rar4 || kind == FileKind::rar5;
}

std::atomic<std::int64_t>& texts_kept() {
  static std::atomic<std::int64_t> bytes{0};
  return bytes;
}

// A kept text, read by position from its file.
class KeptSource final : public ByteSource {
 public:
  KeptSource(std::shared_ptr<const InputFile> file, std::int64_t offset,
             std::int64_t size, bool failed, std::string reason)
      : file_(std::move(file)),
        offset_(offset),
        size_(size),
        failed_(failed),
        reason_(std::move(reason)) {}

  long read(char* buffer, std::size_t capacity) override {
    const std::int64_t left = size_ - given_;
    if (left == 0) {
      return failed_ ? -1 : 0;
    }
    if (static_cast<std::uint64_t>(left) < capacity) {
      capacity = static_cast<std::size_t>(left);
    }
    const long got = file_->read_at(offset_ + given_, buffer, capacity);
    if (got <= 0) {
      failed_ = true;
      reason_ = got < 0 ? std::strerror(errno) : "the temporary file was cut";
      size_ = given_;
      return -1;
    }
    given_ += got;
    return got;
  }

  std::string failure_reason() const override { return reason_; }

 private:
  std::shared_ptr<const InputFile> file_;
  std::int64_t offset_;
  std::int64_t size_;
  std::int64_t given_ = 0;
  bool failed_;
  std::string reason_;
};

}  // namespace

// The one pass: walks the archive member by member, reads each list's data
// into the temporary file, and walks on.
class OnePass {
 public:
  OnePass(FileKind kind, std::shared_ptr<const InputFile> input, int depth)
      : kind_(kind), input_(std::move(input)), depth_(depth) {}

  Contents run() {
    Contents contents;
    contents.kind = kind_;
    walker_ = make_walker(kind_, input_);
    texts_.reset(new (std::nothrow) KeptTexts);
    if (!walker_ || !texts_) {
      contents.failure = ListFailure::cannot_read;
      contents.reason = kOutOfMemory;
      return contents;
    }
    ListChoice choice;
    Member member;
    for (;;) {
      switch (walker_->next(member)) {
        case MemberWalker::Step::member:
          if (member.whole_stream) {
            return whole_stream(contents);
          }
          ++walked_;
          if (take(choice, member) && !walk_past_failure()) {
            return failed(contents);
          }
          break;
        case MemberWalker::Step::end:
          for (std::string& list : lists(choice)) {
            contents.lists.emplace_back(std::move(list));
          }
          // The only file, when no name tells a list, may be anything.
          contents.seems_a_list =
              !in_order_.empty() || first_file_seems_a_list_;
          if (contents.lists.empty()) {
            contents.failure = ListFailure::cannot_open;
            contents.reason = kNoNodelist;
          }
          contents.texts = finish();
          return contents;
        case MemberWalker::Step::failed:
          return failed(contents);
      }
    }
  }

 private:
  Contents& failed(Contents& contents) {
    contents.lists.clear();
    contents.failure = ListFailure::cannot_read;
    contents.reason = failure_.empty() ? walker_->failure_reason() : failure_;
    return contents;
  }

  // Takes a member into the choice and keeps its text if it may be a list:
  // true when reading its data failed.
  bool take(ListChoice& choice, const Member& member) {
    const bool may_be_only_file = choice.may_be_only_file(member);
    // Only its first bytes tell an archive from a text.
    std::string head;
    bool ended = false;
    if (member.regular &&
        !read_member_start(*walker_, head, kSniffBytes, ended)) {
      // Its opening meets the same failure.
      if (choice.take(member)) {
        in_order_.push_back(member.name);
      }
      return true;
    }
    if (may_be_only_file) {
      first_file_seems_a_list_ = may_be_nodelist_text(head);
    }
    if (member.regular && is_packed(head)) {
      choice.take(member);
      packed_.insert(member.name);
      return take_inner(member.name, head, ended);
    }
    const bool day_numbered = choice.take(member);
    if (day_numbered) {
      in_order_.push_back(member.name);
    }
    lists_seen_ += day_numbered ? 1 : 0;
    const bool worth_keeping =
        unpacks_to_reach(kind_) ? day_numbered || may_be_only_file
                                : day_numbered && lists_seen_ > kListsWalkedTo;
    // Opening a name opens its first member: a later one of the same name
    // is never read.
    const bool first_of_its_name =
        (day_numbered || may_be_only_file) && names_.insert(member.name).second;
    if (!keeping_ || !worth_keeping || !first_of_its_name) {
      return false;
    }
    return !keep(member.name, head, ended);
  }

  // The lists of the archive that is the member the walker stands at, of
  // which `head` was read (all of it when `ended`): true when reading the
  // member failed.
  bool take_inner(const std::string& name, const std::string& head,
                  bool ended) {
    if (depth_ >= kDeepestArchive) {
      fail_list(name, kTooDeep);
      return false;
    }
    Copied copied = copy_inner(head, ended);
    if (!copied.file) {
      fail_list(name, copied.reason);
      return copied.data_failed;
    }
    const FileKind kind = packed_kind(head);
    const Contents inner = list_and_keep(kind, copied.file, depth_ + 1);
    if (!inner.ok()) {
      // An archive without a list adds none; one that cannot be read is
      // a list that fails.
      if (inner.failure != ListFailure::cannot_open) {
        fail_list(name, inner.reason);
      }
      return false;
    }
    for (const std::optional<std::string>& list : inner.lists) {
      in_order_.push_back(path_inside(name, list));
    }
    if (copied.offset) {
      texts_->inner_.try_emplace(
          name, KeptTexts::Inner{kind, *copied.offset, copied.file->size(),
                                 inner.texts, depth_ + 1});
    }
    return false;
  }

  // An archive inside, copied out to be read: beside the kept texts, at
  // `offset`, while there is room, else in a file of its own that lasts
  // only while its lists are told (they are opened through the archive).
  struct Copied {
    std::shared_ptr<const InputFile> file;
    std::optional<std::int64_t> offset;
    bool data_failed = false;
    std::string reason;
  };

  Copied copy_inner(const std::string& head, bool ended) {
    Copied copied;
    if (!keeping_ || !start_spool()) {
      copied.file =
          copy_member(*walker_, head, ended, copied.reason, copied.data_failed);
      return copied;
    }
    const std::int64_t offset = spool_.size();
    bool room = reserve(head.size()) &&
                spool_.append(head.data(), head.size(), copied.reason);
    while (room) {
      const long got = ended ? 0 : walker_->read(block_.data(), block_.size());
      if (got < 0) {
        copied.data_failed = true;
        copied.reason = walker_->failure_reason();
        return copied;
      }
      if (got == 0) {
        copied.file =
            spool_.written(offset, spool_.size() - offset, copied.reason);
        copied.offset = offset;
        return copied;
      }
      const auto count = static_cast<std::size_t>(got);
      room =
          reserve(count) && spool_.append(block_.data(), count, copied.reason);
    }
    // The rest of this archive and the texts after it are read from the
    // archive when opened.
    keeping_ = false;
    const std::shared_ptr<const InputFile> so_far =
        spool_.written(offset, spool_.size() - offset, copied.reason);
    if (so_far) {
      copied.reason.clear();
      copied.file =
          copy_member_on(*walker_, *so_far, copied.reason, copied.data_failed);
    }
    return copied;
  }

  bool start_spool() {
    if (!spool_started_) {
      std::string ignored;
      spool_started_ = spool_.start(ignored);
      // With no temporary file, the lists are read from the archive.
      keeping_ = spool_started_;
    }
    return spool_started_;
  }

  // A list at `name` that fails to read, and why.
  void fail_list(const std::string& name, const std::string& reason) {
    in_order_.push_back(name);
    KeptTexts::Kept kept;
    kept.failed = true;
    kept.reason = reason;
    texts_->kept_.try_emplace(name, std::move(kept));
  }

  // The lists of the archive, in the order of its members: the day-numbered
  // ones and those of the archives in it; failing those, its only file.
  std::vector<std::string> lists(const ListChoice& choice) const {
    if (!in_order_.empty()) {
      return in_order_;
    }
    std::vector<std::string> lists = choice.lists();
    std::erase_if(lists, [this](const std::string& name) {
      return packed_.contains(name);
    });
    return lists;
  }

  // A compressed stream: one text, or the lists of the archive it holds,
  // named as in that archive.
  Contents& whole_stream(Contents& contents) {
    std::string head;
    bool ended = false;
    const bool head_read =
        depth_ < kDeepestArchive &&
        read_member_start(*walker_, head, kSniffBytes, ended);
    if (!head_read || !is_packed(head)) {
      // Opening it tells the failure, if any.
      contents.lists.emplace_back(std::nullopt);
      contents.seems_a_list = !head_read || may_be_nodelist_text(head);
      return contents;
    }
    Copied copied = copy_inner(head, ended);
    if (!copied.file) {
      contents.failure = ListFailure::cannot_read;
      contents.reason = copied.reason;
      return contents;
    }
    const FileKind kind = packed_kind(head);
    Contents inner = list_and_keep(kind, copied.file, depth_ + 1);
    if (!inner.ok()) {
      return contents = std::move(inner);
    }
    contents.lists = std::move(inner.lists);
    if (copied.offset) {
      texts_->inner_.try_emplace(
          "", KeptTexts::Inner{kind, *copied.offset, copied.file->size(),
                               inner.texts, depth_ + 1});
    }
    contents.texts = finish();
    return contents;
  }

  // Reads the current member's data into the temporary file, up to its
  // first byte 26 (no reader asks for more) and on to its end, where its
  // check is made. False when reading it failed.
  bool keep(const std::string& name, const std::string& head, bool ended) {
    std::string ignored;
    if (!start_spool()) {
      return true;
    }
    KeptTexts::Kept kept;
    kept.offset = spool_.size();
    bool text_ended = false;
    bool head_given = false;
    for (;;) {
      // The head read already comes first; a member that ended in it is
      // not read again.
      long got = 0;
      if (!head_given && !head.empty()) {
        std::memcpy(block_.data(), head.data(), head.size());
        got = static_cast<long>(head.size());
      } else if (!ended) {
        got = walker_->read(block_.data(), block_.size());
      }
      head_given = true;
      if (got <= 0) {
        kept.size = spool_.size() - kept.offset;
        kept.failed = got < 0;
        if (kept.failed) {
          kept.reason = walker_->failure_reason();
        }
        texts_->kept_.emplace(name, std::move(kept));
        return got == 0;
      }
      if (text_ended) {
        continue;
      }
      const auto* end = static_cast<const char*>(std::memchr(
          block_.data(), kEndOfText, static_cast<std::size_t>(got)));
      text_ended = end != nullptr;
      const std::size_t count =
          text_ended ? static_cast<std::size_t>(end - block_.data()) + 1
                     : static_cast<std::size_t>(got);
      if (!reserve(count) || !spool_.append(block_.data(), count, ignored)) {
        // The rest of this list and the lists after it are read from the
        // archive when opened.
        keeping_ = false;
        return true;
      }
    }
  }

  bool reserve(std::size_t count) {
    const auto bytes = static_cast<std::int64_t>(count);
    if (texts_kept().fetch_add(bytes) + bytes > kRoomForTexts) {
      texts_kept().fetch_sub(bytes);
      return false;
    }
    texts_->reserved_ += bytes;
    return true;
  }

  // After a failure in a member's data, a fresh pass that stands past it;
  // false when that pass cannot be had or fails on the way.
  bool walk_past_failure() {
    if (++fresh_passes_ > kMostFreshPasses) {
      keeping_ = false;
    }
    walker_ = make_walker(kind_, input_);
    if (!walker_) {
      failure_ = kOutOfMemory;
      return false;
    }
    Member member;
    for (std::size_t walked = 0; walked < walked_; ++walked) {
      switch (walker_->next(member)) {
        case MemberWalker::Step::member:
          break;
        case MemberWalker::Step::end:
          failure_ = "the archive changed while read";
          return false;
        case MemberWalker::Step::failed:
          return false;
      }
    }
    return true;
  }

  std::shared_ptr<const KeptTexts> finish() {
    if (texts_->kept_.empty() && texts_->inner_.empty()) {
      return nullptr;
    }
    if (spool_started_) {
      std::string ignored;
      texts_->file_ = spool_.finish(ignored);
      if (!texts_->file_) {
        // The lists kept there are read from the archive; a failed one
        // needs no file.
        std::erase_if(texts_->kept_,
                      [](const auto& kept) { return kept.second.size > 0; });
        texts_->inner_.clear();
      }
    }
    return std::shared_ptr<const KeptTexts>(std::move(texts_));
  }

  FileKind kind_;
  std::shared_ptr<const InputFile> input_;
  int depth_;
  std::unique_ptr<MemberWalker> walker_;
  std::unique_ptr<KeptTexts> texts_;
  SpoolWriter spool_;
  std::vector<char> block_ = std::vector<char>(kReadBlock);
  bool keeping_ = true;
  bool spool_started_ = false;
  std::set<std::string> names_;  // of the members that may be lists
  std::size_t walked_ = 0;       // members walked, the current one included
  std::size_t lists_seen_ = 0;
  // The lists so far, in the order of the members, and the members that
  // are archives.
  std::vector<std::string> in_order_;
  std::set<std::string> packed_;
  bool first_file_seems_a_list_ = true;
  int fresh_passes_ = 0;
  std::string failure_;
};

KeptTexts::~KeptTexts() { texts_kept().fetch_sub(reserved_); }

std::unique_ptr<ByteSource> KeptTexts::open(const std::string& name,
                                            std::string& reason) const {
  const auto place = kept_.find(name);
  if (place != kept_.end()) {
    const Kept& kept = place->second;
    return make_source<KeptSource>(reason, file_, kept.offset, kept.size,
                                   kept.failed, kept.reason);
  }
  if (const auto stream = inner_.find(""); stream != inner_.end()) {
    return open_inner(stream->second, name, reason);
  }
  // The member is the path up to one of its separators.
  for (std::size_t at = name.find(kPathSeparator); at != std::string::npos;
       at = name.find(kPathSeparator, at + 1)) {
    if (const auto inner = inner_.find(name.substr(0, at));
        inner != inner_.end()) {
      return open_inner(inner->second, name.substr(at + 1), reason);
    }
  }
  if (const auto inner = inner_.find(name); inner != inner_.end()) {
    return open_inner(inner->second, std::nullopt, reason);
  }
  return nullptr;
}

std::unique_ptr<ByteSource> KeptTexts::open_inner(
    const Inner& inner, const std::optional<std::string>& name,
    std::string& reason) const {
  if (inner.texts && name) {
    if (std::unique_ptr<ByteSource> kept = inner.texts->open(*name, reason);
        kept || !reason.empty()) {
      return kept;
    }
  }
  const std::shared_ptr<const InputFile> file =
      InputFile::part(file_, inner.offset, inner.size, reason);
  if (!file) {
    return nullptr;
  }
  return open_member(inner.kind, file, name, reason, inner.depth);
}

Contents list_and_keep(FileKind kind,
                       const std::shared_ptr<const InputFile>& input,
                       int depth) {
  return OnePass(kind, input, depth).run();
}

}  // namespace vork::lists
