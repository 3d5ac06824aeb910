#pragma once

#include <memory>
#include <optional>
#include <string>

#include "input/archive_opener.h"
#include "input/contents.h"
#include "text/byte_source.h"

// The lists of a file as the second face takes them: every nodelist of an
// archive, one for a plain text or a compressed stream.
namespace vork::lists {

// Lists the nodelists of the file at `path` ("-" is standard input). An
// archive's nodelists are its members whose names end in a day number after
// a dot (NODELIST.362); failing those, its only regular file. The texts of
// an archive's lists are kept from the same pass (see list_and_keep), for
// open_listed.
Contents list_contents(const std::string& path);

// Opens one list of the file at `path` ("-" is standard input) as its
// unpacked text, streamed through buffers of a fixed size however long it
// is. `member` is a name that list_contents gave; without one, a plain text
// or a compressed stream opens whole and an archive as its nodelist (see
// open_member). Null, with `reason`, when the file or the member cannot be
// opened. An archive that turns out damaged anywhere, before the member,
// inside it or after it, opens and then fails to read: reading goes on
// through the rest of the archive after the member's data, and ends only
// when all of it has been read.
//
// Standard input and other files that can be read only once (pipes) are
// read once: a plain text opens once, as it arrives, and an archive is
// first copied to an unnamed temporary file, for as many opens as needed.
std::unique_ptr<ByteSource> open_list(const std::string& path,
                                      const std::optional<std::string>& member,
                                      std::string& reason);

// The same for a list of `contents`, which list_contents gave for `path`:
// its kept text when there is one, without unpacking the archive again.
std::unique_ptr<ByteSource> open_listed(
    const Contents& contents, const std::string& path,
    const std::optional<std::string>& member, std::string& reason);

}  // namespace vork::lists
