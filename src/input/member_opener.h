#pragma once

#include <memory>
#include <optional>
#include <string>

#include "input/file_kind.h"
#include "input/input_file.h"
#include "input/member_walker.h"
#include "text/byte_source.h"

// Opening one member of an archive by walking to it from the start.
namespace vork::lists {

// A fresh pass through the archive `input` of `kind`; null when there is no
// memory for it.
std::unique_ptr<MemberWalker> make_walker(
    FileKind kind, const std::shared_ptr<const InputFile>& input);

// The member `name` of the archive, or without a name its nodelist: the
// first member named by a day that is no weekly diff, failing that the
// first weekly diff so named, failing that the only regular file. Null, with
// `reason`, when there is no such member; a source that fails when the
// archive is damaged before it (see MemberSource for damage in and after
// it).
//
// A member that is an archive itself opens as that archive's nodelist, or
// with a path (see path_inside) as the list the rest of the path names in
// it, as deep as kDeepestArchive archives; `depth` is how deep `input`
// lies, 1 for a file named.
std::unique_ptr<ByteSource> open_member(
    FileKind kind, const std::shared_ptr<const InputFile>& input,
    const std::optional<std::string>& name, std::string& reason, int depth = 1);

}  // namespace vork::lists
