#include "input/member_opener.h"

#include <cstddef>

#include "input/formats/arc_source.h"
#include "input/formats/libarchive_walker.h"
#include "input/member_choice.h"
#include "input/member_source.h"
#include "input/nested_archive.h"

namespace vork::lists {
namespace {

// Reads the first bytes of the member a walker stands at, enough to tell a
// weekly diff from a list and an archive from a text.
MemberSource::HeadEnd read_member_head(MemberWalker& walker,
                                       std::string& head) {
  bool ended = false;
  if (!read_member_start(walker, head, kDiffTestBytes, ended)) {
    return MemberSource::HeadEnd::failed;
  }
  return ended ? MemberSource::HeadEnd::end : MemberSource::HeadEnd::more;
}

// Opens `name` inside the member a walker stands at, an archive whose first
// bytes are `head`: the member is copied out whole, and the rest of the
// outer archive walked to its end, so that damage anywhere in it fails
// the opening as it fails a text's reading.
std::unique_ptr<ByteSource> open_inside(std::unique_ptr<MemberWalker> walker,
                                        const std::string& head,
                                        MemberSource::HeadEnd end,
                                        const std::optional<std::string>& name,
                                        std::string& reason, int depth) {
  if (depth >= kDeepestArchive) {
    return make_source<FailedSource>(reason, kTooDeep);
  }
  std::string why;
  bool data_failed = false;
  const std::shared_ptr<const InputFile> copy = copy_member(
      *walker, head, end == MemberSource::HeadEnd::end, why, data_failed);
  if (!copy) {
    return make_source<FailedSource>(reason, why);
  }
  Member member;
  for (;;) {
    const MemberWalker::Step step = walker->next(member);
    if (step == MemberWalker::Step::failed) {
      return make_source<FailedSource>(reason, walker->failure_reason());
    }
    if (step == MemberWalker::Step::end) {
      break;
    }
  }
  return open_member(packed_kind(head), copy, name, reason, depth + 1);
}

// Opens the member a walker stands at, of which `head` was read: as a
// text, or as the archive it is.
std::unique_ptr<ByteSource> open_here(std::unique_ptr<MemberWalker> walker,
                                      std::string head,
                                      MemberSource::HeadEnd end,
                                      const std::optional<std::string>& inner,
                                      std::string& reason, int depth) {
  if (end != MemberSource::HeadEnd::failed && is_packed(head)) {
    return open_inside(std::move(walker), head, end, inner, reason, depth);
  }
  if (inner) {
    reason = "no member " + *inner + " in the archive";
    return nullptr;
  }
  return make_source<MemberSource>(reason, std::move(walker), std::move(head),
                                   end);
}

// Walks a fresh pass to the member at `index` (counted from 0 over every
// member) and opens it there: the second pass for a choice that only the
// end of the first could make.
std::unique_ptr<ByteSource> open_at(
    FileKind kind, const std::shared_ptr<const InputFile>& input,
    std::size_t index, std::string& reason, int depth) {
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
          std::string head;
          const MemberSource::HeadEnd end = read_member_head(*walker, head);
          return open_here(std::move(walker), std::move(head), end,
                           std::nullopt, reason, depth);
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
    const std::optional<std::string>& name, std::string& reason, int depth) {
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
      // The one text of a compressed stream, or the archive it holds.
      std::string head;
      const MemberSource::HeadEnd end = read_member_head(*walker, head);
      if (name && (end == MemberSource::HeadEnd::failed || !is_packed(head))) {
        reason = "a compressed file has no members";
        return nullptr;
      }
      return open_here(std::move(walker), std::move(head), end, name, reason,
                       depth);
    }
    if (name) {
      if (is_wanted(member, name)) {
        std::string head;
        const MemberSource::HeadEnd end = read_member_head(*walker, head);
        return open_here(std::move(walker), std::move(head), end, std::nullopt,
                         reason, depth);
      }
      if (const auto inner = member.regular ? inside_member(*name, member.name)
                                            : std::nullopt) {
        std::string head;
        const MemberSource::HeadEnd end = read_member_head(*walker, head);
        if (end != MemberSource::HeadEnd::failed && is_packed(head)) {
          return open_inside(std::move(walker), head, end, *inner, reason,
                             depth);
        }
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
      return open_here(std::move(walker), std::move(head), end, std::nullopt,
                       reason, depth);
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
    return open_at(kind, input, *first_diff, reason, depth);
  }
  if (choice.lists().size() == 1 && first_regular_file) {
    // No member is named by a day: the only regular file is the list.
    return open_at(kind, input, *first_regular_file, reason, depth);
  }
  reason = kNoNodelist;
  return nullptr;
}

}  // namespace vork::lists
