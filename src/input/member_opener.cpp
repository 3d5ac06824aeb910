#include "input/member_opener.h"

#include <cstddef>

#include "input/formats/arc_source.h"
#include "input/formats/libarchive_walker.h"
#include "input/member_choice.h"
#include "input/member_source.h"

namespace vork::lists {
namespace {

// Reads the first bytes of the member a walker stands at, enough to tell a
// weekly diff from a list.
MemberSource::HeadEnd read_member_head(MemberWalker& walker,
                                       std::string& head) {
  head.resize(kDiffTestBytes);
  std::size_t filled = 0;
  MemberSource::HeadEnd end = MemberSource::HeadEnd::more;
  while (filled < head.size()) {
    const long got = walker.read(head.data() + filled, head.size() - filled);
    if (got <= 0) {
      end =
          got < 0 ? MemberSource::HeadEnd::failed : MemberSource::HeadEnd::end;
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  head.resize(filled);
  return end;
}

// Walks a fresh pass to the member at `index` (counted from 0 over every
// member) and opens it there: the second pass for a choice that only the
// end of the first could make.
std::unique_ptr<ByteSource> open_at(
    FileKind kind, const std::shared_ptr<const InputFile>& input,
    std::size_t index, std::string& reason) {
  std::unique_ptr<MemberWalker> walker = make_walker(kind, input);
  if (!walker) {
    reason = kOutOfMemory;
    return nullptr;
  }
  Member member;
  for (std::size_t walked = 0;;) {
    switch (walker->next(member)) {
      case MemberWalker::Step::member:
        if (walked++ == index) {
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

}  // namespace

std::unique_ptr<MemberWalker> make_walker(
    FileKind kind, const std::shared_ptr<const InputFile>& input) {
  return kind == FileKind::arc ? make_arc_walker(input)
                               : make_libarchive_walker(kind, input);
}

std::unique_ptr<ByteSource> open_member(
    FileKind kind, const std::shared_ptr<const InputFile>& input,
    const std::optional<std::string>& name, std::string& reason) {
  std::unique_ptr<MemberWalker> walker = make_walker(kind, input);
  if (!walker) {
    reason = kOutOfMemory;
    return nullptr;
  }
  ListChoice choice;
  std::optional<std::size_t> first_diff;
  std::optional<std::size_t> first_regular_file;
  Member member;
  for (std::size_t index = 0;; ++index) {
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
    if (name) {
      if (is_wanted(member, name)) {
        return make_source<MemberSource>(reason, std::move(walker));
      }
      continue;
    }
    if (choice.may_be_only_file(member)) {
      first_regular_file = index;
    }
    if (!choice.take(member)) {
      continue;
    }
    // A weekly diff is named like a list; only its first lines tell it
    // from one, and a list after it is the one meant.
    std::string head;
    const MemberSource::HeadEnd end = read_member_head(*walker, head);
    if (end == MemberSource::HeadEnd::failed || !looks_like_weekly_diff(head)) {
      return make_source<MemberSource>(reason, std::move(walker),
                                       std::move(head), end);
    }
    if (!first_diff) {
      first_diff = index;
    }
  }
  if (name) {
    reason = "no member " + *name + " in the archive";
    return nullptr;
  }
  if (first_diff) {
    return open_at(kind, input, *first_diff, reason);
  }
  if (choice.lists().size() == 1 && first_regular_file) {
    // No member is named by a day: the only regular file is the list.
    return open_at(kind, input, *first_regular_file, reason);
  }
  reason = kNoNodelist;
  return nullptr;
}

}  // namespace vork::lists
