#pragma once

#include <memory>
#include <string>

#include "text/byte_source.h"

namespace vork::lists {

// What the classic run opens its one file with: a plain text exactly as
// FileOpener opens it, an archive as its nodelist, and "-" as standard
// input (a file named so is "./-"), so that a list can come through a pipe.
// Null when the file cannot be opened or the archive holds no nodelist.
class ArchiveOpener final : public SourceOpener {
 public:
  std::unique_ptr<ByteSource> open(const char* name) override;
  // Why the last open returned null.
  const std::string& failure_reason() const { return reason_; }

 private:
  std::string reason_;
};

}  // namespace vork::lists
