#pragma once

#include <memory>
#include <optional>
#include <string>

#include "text/byte_source.h"

// Opening one list of a file: looking at it once and taking its text, or
// the member asked for when it is an archive.
namespace vork::lists {

// Opens the list `member` of the file at `path` as open_list tells; "-" is
// standard input only when `dash_is_standard_input`.
std::unique_ptr<ByteSource> open_path(const std::string& path,
                                      const std::optional<std::string>& member,
                                      std::string& reason,
                                      bool dash_is_standard_input);

}  // namespace vork::lists
