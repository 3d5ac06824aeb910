#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input/file_kind.h"
#include "input/list_failure.h"

namespace vork::lists {

class KeptTexts;

// The nodelists a file holds.
struct Contents {
  FileKind kind = FileKind::plain;
  // Each list's member name, in the archive's order; a plain text or a
  // single compressed stream is one list without a name.
  std::vector<std::optional<std::string>> lists;
  ListFailure failure = ListFailure::none;
  std::string reason;  // the failure in words
  // False for a plain text whose first line is neither a comment nor an
  // entry (a README, a picture, nothing at all): a folder's files skip it.
  bool seems_a_list = true;
  // An archive's lists as the one pass that listed them unpacked them, to
  // be opened without unpacking the archive again; null when they were not
  // kept.
  std::shared_ptr<const KeptTexts> texts;

  bool ok() const { return failure == ListFailure::none; }
};

}  // namespace vork::lists
