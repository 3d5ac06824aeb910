#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "input/contents.h"
#include "input/file_kind.h"
#include "input/input_file.h"
#include "text/byte_source.h"

// An archive read once: its lists, their texts and the check for damage
// come from one pass, so that an archive of many lists costs about as much
// as the lists one by one. Each later opening of a list reads its text as
// that pass left it, never the archive again.
namespace vork::lists {

// The lists' texts, in an unnamed temporary file, as they were unpacked.
class KeptTexts {
 public:
  KeptTexts() = default;
  KeptTexts(const KeptTexts&) = delete;
  KeptTexts& operator=(const KeptTexts&) = delete;
  ~KeptTexts();

  // The text of member `name`, ending as the reading of its data ended:
  // null, with `reason` left empty, when it was not kept (it is then read
  // from the archive); null, with `reason`, when there is no memory.
  // A name with a path (see path_inside) opens the list inside the archive
  // the member was.
  std::unique_ptr<ByteSource> open(const std::string& name,
                                   std::string& reason) const;

 private:
  friend class OnePass;

  // A member that is an archive, copied into the file beside the texts,
  // with what its own pass kept.
  struct Inner {
    FileKind kind = FileKind::plain;
    std::int64_t offset = 0;
    std::int64_t size = 0;
    std::shared_ptr<const KeptTexts> texts;
    int depth = 1;
  };
  std::unique_ptr<ByteSource> open_inner(const Inner& inner,
                                         const std::optional<std::string>& name,
                                         std::string& reason) const;

  struct Kept {
    std::int64_t offset = 0;
    std::int64_t size = 0;
    bool failed = false;  // reading the member's data failed after `size`
    std::string reason;
  };

  std::shared_ptr<const InputFile> file_;
  std::map<std::string, Kept> kept_;
  // By member name; "" for the archive a compressed stream holds.
  std::map<std::string, Inner> inner_;
  std::int64_t reserved_ = 0;  // of the process's room for kept texts
};

// Lists the archive `input` of `kind`, a kind of archive with members, in
// one pass, keeping the text of each list in `contents.texts` where opening
// it again would unpack the archive again (all lists of a compressed tar or
// a solid archive; in an archive walked by seeking, the lists past its
// first few dozen, to which walking would step over many headers). The pass
// reads each list's data as an opening of it would (a failure in it fails
// only that list) and passes over the rest, so that the lists and the
// failure are those a pass that read no data tells. Texts are kept only
// while the process's room for them lasts (a few GiB of temporary file);
// the lists past it are read from the archive when opened.
//
// A member that is an archive is listed the same way, to kDeepestArchive
// archives deep (`depth` is how deep `input` lies): its lists are named by
// their path (see path_inside), in the order of the members. One that
// cannot be read, or lies deeper, is one list whose reading fails and says
// why; one without lists adds none.
Contents list_and_keep(FileKind kind,
                       const std::shared_ptr<const InputFile>& input,
                       int depth = 1);

}  // namespace vork::lists
