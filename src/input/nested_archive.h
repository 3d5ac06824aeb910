#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "input/file_kind.h"
#include "input/input_file.h"
#include "input/member_walker.h"

// Archives inside archives: a yearly zip of the weekly zips, a tar of
// ARCs, an ARC compressed with gzip. A member whose first bytes tell an
// archive is read as one, never as a text, and its lists are named by the
// path to them: "NODELIST.Z62:NODELIST.362".
namespace vork::lists {

// How many archives deep a list may lie: the file named, and two inside.
inline constexpr int kDeepestArchive = 3;

// Why an archive inside the deepest one is not read.
inline constexpr const char* kTooDeep =
    "an archive inside archives more than 3 deep is not read";

// What parts the path to a list inside an archive inside another.
inline constexpr char kPathSeparator = ':';

// Whether a member whose first bytes are `head` is an archive or a
// compressed stream, told as a file's kind is.
bool is_packed(std::string_view head);

// The kind of such a member.
FileKind packed_kind(std::string_view head);

// The name of list `inner` of the archive that is member `outer`: the path
// to it, or the member itself for a compressed stream's one text.
std::string path_inside(const std::string& outer,
                        const std::optional<std::string>& inner);

// Whether `path` names something inside member `outer`: the rest of the
// path, or nothing inside (`path` is the member) when it is the member
// itself. Empty when `path` is neither.
std::optional<std::optional<std::string>> inside_member(
    const std::string& path, const std::string& outer);

// The member the walker stands at, of which `head` was read already (all of
// it when `ended`), copied whole into a temporary file of its own to be read
// as an archive. Null, with `reason`, when its data fails (`data_failed`)
// or there is no room for it.
std::shared_ptr<const InputFile> copy_member(MemberWalker& walker,
                                             std::string_view head, bool ended,
                                             std::string& reason,
                                             bool& data_failed);

// The same, with the bytes `copied` of it that are copied already.
std::shared_ptr<const InputFile> copy_member_on(MemberWalker& walker,
                                                const InputFile& copied,
                                                std::string& reason,
                                                bool& data_failed);

// Reads up to `size` of the first bytes of the member the walker stands at
// into `head`: false when reading them failed.
bool read_member_start(MemberWalker& walker, std::string& head,
                       std::size_t size, bool& ended);

}  // namespace vork::lists
