/*
 * Finds the nodelists in a file and opens one of them. Listing looks at the file's first bytes,
 * then reports a plain text as one nameless list or passes anything else to list_and_keep; opening
 * a listed member tries the texts kept in that result before going back to the file.
 */
#include "input/archive_source.h"

#include <new>

#include "input/file_look.h"
#include "input/kept_texts.h"
#include "input/list_opening.h"
#include "input/looked_once.h"
#include "input/member_choice.h"
#include "input/member_source.h"

namespace vork::lists {
namespace {

Contents contents_of(const LookedAt& looked) {
  Contents contents;
  contents.kind = looked.kind;
  contents.failure = looked.failure;
  contents.reason = looked.reason;
  if (!contents.ok()) {
    return contents;
  }
  // Must come before the text test: is_text() is also true when reading the head failed, and the
  // file would then count as a list.
  if (looked.head.after == Head::After::failure) {
    contents.failure = ListFailure::cannot_read;
    contents.reason = looked.head.reason;
    return contents;
  }
  if (looked.is_text()) {
    contents.lists.emplace_back(std::nullopt);
    contents.seems_a_list = may_be_nodelist_text(looked.head.bytes);
    return contents;
  }
  return list_and_keep(looked.kind, looked.archive);
}

}  // namespace

Contents list_contents(const std::string& path) {
  try {
    if (reads_once(path)) {
      // Held until contents_of returns, because look_once gives a reference into a map that the
      // whole process shares.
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

std::unique_ptr<ByteSource> open_listed(
    const Contents& contents, const std::string& path,
    const std::optional<std::string>& member, std::string& reason) {
  if (contents.texts && member) {
    // Null with an empty reason falls through to open_list; null with a reason is final.
    if (std::unique_ptr<ByteSource> kept =
            contents.texts->open(*member, reason);
        kept || !reason.empty()) {
      return kept;
    }
  }
  return open_list(path, member, reason);
}

}  // namespace vork::lists
