#include "input/formats/libarchive_walker.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "input/formats/gzip_stream.h"
#include "input/formats/little_endian.h"
#include "input/formats/rar_headers.h"
#include "input/formats/zip_headers.h"

namespace vork::lists {
namespace {

constexpr std::size_t kInputBlock = std::size_t{64} * 1024;

// The dictionary size to give libarchive for the LZMA-alone stream in
// `input`, when it differs from the stream's own.
std::optional<std::uint32_t> dictionary_libarchive_reads(
    const InputFile& input) {
  unsigned char field[4];
  if (input.read_at(1, reinterpret_cast<char*>(field), 4) != 4) {
    return std::nullopt;
  }
  const std::uint32_t dictionary = little_endian::u32(field);
  const std::uint32_t read = libarchive_lzma_dictionary(dictionary);
  return read == dictionary ? std::nullopt : std::optional(read);
}

class LibarchiveWalker final : public MemberWalker {
 public:
  LibarchiveWalker(FileKind kind, std::shared_ptr<const InputFile> input)
      : input_(std::move(input)),
        block_(kInputBlock),
        kind_(kind),
        stream_(is_compressed_stream(kind)) {
    if (kind == FileKind::gzip) {
      gzip_ = std::make_unique<GzipStream>(input_);
    }
    if (kind == FileKind::rar4 || kind == FileKind::rar5) {
      rar_ = std::make_unique<RarHeaders>(read_rar_headers(*input_, kind));
      if (!rar_->ok) {
        fail(rar_->failure);
        return;
      }
    }
    if (kind == FileKind::lzma) {
      lzma_dictionary_ = dictionary_libarchive_reads(*input_);
    }
    archive_ = archive_read_new();
    if (archive_ == nullptr) {
      fail("out of memory");
    } else if (!enable(kind) || !open()) {
      fail(error_text());
    } else if (stream_ && !gzip_ &&
               archive_filter_code(archive_, 0) == ARCHIVE_FILTER_NONE) {
      // What was sniffed as compressed but no filter took is never read as
      // it stands: its compressed bytes are no text.
      fail(std::string("the ") + kind_name(kind) +
           " data cannot be unpacked (damaged or cut short)");
    }
  }
  ~LibarchiveWalker() override {
    if (archive_ != nullptr) {
      archive_read_free(archive_);
    }
  }
  LibarchiveWalker(const LibarchiveWalker&) = delete;
  LibarchiveWalker& operator=(const LibarchiveWalker&) = delete;

  Step next(Member& member) override {
    if (failed_) {
      return Step::failed;
    }
    if (ended_) {
      return Step::end;
    }
    archive_entry* entry = nullptr;
    const int result = archive_read_next_header(archive_, &entry);
    if (result == ARCHIVE_EOF && stream_ && !seen_member_ &&
        archive_format(archive_) == ARCHIVE_FORMAT_EMPTY) {
      // A stream that unpacks to nothing is an empty text, not an archive
      // without members. libarchive also settles on "empty" when the stream
      // failed while it was still telling the format: that is damage.
      if (gzip_ && !gzip_->read_to_end()) {
        fail(gzip_->failure_reason());
        return Step::failed;
      }
      seen_member_ = true;
      empty_text_ = true;
      ended_ = true;
      member = Member{"", true, true};
      return Step::member;
    }
    if (result == ARCHIVE_EOF) {
      // An archive inside may end before the stream around it does.
      if (gzip_ && !gzip_->read_to_end()) {
        fail(gzip_->failure_reason());
        return Step::failed;
      }
      // Like other damage after a member, found once all was read.
      std::string disagreement;
      if (kind_ == FileKind::zip && !zip_headers_agree(*input_, disagreement)) {
        fail(disagreement);
        return Step::failed;
      }
      ended_ = true;
      return Step::end;
    }
    // A warning (a name in a character set the locale lacks, say) still
    // describes the member; a retry (a tar header whose checksum is wrong)
    // describes nothing.
    if (result != ARCHIVE_OK && result != ARCHIVE_WARN) {
      fail(error_text());
      return Step::failed;
    }
    seen_member_ = true;
    ++member_index_;
    if (rar_ && !rar_header_matches(*entry)) {
      fail("the RAR archive's headers do not match its members");
      return Step::failed;
    }
    crc_ = crc32(0, nullptr, 0);
    const char* name = archive_entry_pathname(entry);
    member.name = name != nullptr ? name : "";
    member.regular = archive_entry_filetype(entry) == AE_IFREG &&
                     archive_entry_hardlink(entry) == nullptr;
    member.whole_stream = archive_format(archive_) == ARCHIVE_FORMAT_RAW;
    return Step::member;
  }

  long read(char* buffer, std::size_t capacity) override {
    if (failed_) {
      return -1;
    }
    if (empty_text_) {
      return 0;
    }
    // A warning here is a failed check (zip's CRC): the data is not the
    // member's.
    const la_ssize_t got = archive_read_data(archive_, buffer, capacity);
    if (got < 0) {
      fail(error_text());
      return -1;
    }
    if (rar_) {
      return check_rar_data(buffer, got);
    }
    return static_cast<long>(got);
  }

  std::string failure_reason() const override { return failure_; }

 private:
  // Whether the header whose CRC will check the current member tells the
  // same size libarchive read for it: a header read here that libarchive
  // passed over, or one more, would check another member's data.
  bool rar_header_matches(archive_entry& entry) const {
    const std::size_t index = member_index_ - 1;
    if (index >= rar_->files.size()) {
      return false;
    }
    const RarHeaders::File& file = rar_->files[index];
    return !file.size || archive_entry_size_is_set(&entry) == 0 ||
           static_cast<std::uint64_t>(archive_entry_size(&entry)) == *file.size;
  }

  // The CRC of a RAR member's data, which libarchive leaves unchecked when
  // the member is stored.
  long check_rar_data(const char* data, la_ssize_t count) {
    if (count > 0) {
      crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(data),
                   static_cast<uInt>(count));
      return static_cast<long>(count);
    }
    const std::size_t index = member_index_ - 1;
    if (index < rar_->files.size() && rar_->files[index].crc &&
        *rar_->files[index].crc != crc_) {
      fail("CRC error in the RAR member's data");
      return -1;
    }
    return 0;
  }

  void fail(std::string reason) {
    failed_ = true;
    failure_ = std::move(reason);
  }

  bool enable(FileKind kind) {
    using Support = int (*)(archive*);
    // Archives of members are sniffed by their own signature; only a
    // compressed stream needs the filters, and the raw format for a stream
    // that holds no archive.
    static constexpr Support kFormats[] = {
        archive_read_support_format_7zip, archive_read_support_format_lha,
        archive_read_support_format_rar,  archive_read_support_format_rar5,
        archive_read_support_format_tar,
    };
    // gzip is unpacked by GzipStream.
    static constexpr Support kStreamSupport[] = {
        archive_read_support_filter_bzip2,    archive_read_support_filter_xz,
        archive_read_support_filter_lzma,     archive_read_support_filter_zstd,
        archive_read_support_filter_compress,
    };
    for (const Support support : kFormats) {
      if (support(archive_) < ARCHIVE_WARN) {
        return false;
      }
    }
    // A zip is read from its central directory at the end, which a zip cut
    // short has lost, even where the members before the cut are whole; read
    // member by member, it would seem to end there cleanly. Only inside a
    // stream, which cannot be read backwards, is there no other way.
    // An empty zip, no more than its end record, is read as a stream too:
    // the central directory reader wants members.
    const Support zip = gzip_ || is_empty_zip()
                            ? archive_read_support_format_zip_streamable
                            : archive_read_support_format_zip_seekable;
    if (zip(archive_) < ARCHIVE_WARN) {
      return false;
    }
    if (!is_compressed_stream(kind)) {
      return true;
    }
    if (kind != FileKind::gzip) {
      for (const Support support : kStreamSupport) {
        if (support(archive_) < ARCHIVE_WARN) {
          return false;
        }
      }
    }
    return archive_read_support_format_raw(archive_) >= ARCHIVE_WARN &&
           archive_read_support_format_empty(archive_) >= ARCHIVE_WARN;
  }

  bool is_empty_zip() const {
    constexpr long kEndRecord = 22;
    char record[kEndRecord];
    if (input_->read_at(0, record, kEndRecord) != kEndRecord ||
        std::memcmp(record, "PK\5\6", 4) != 0) {
      return false;
    }
    // The record is all there is, with its comment.
    const std::int64_t comment = little_endian::u16(record + 20);
    return input_->size() == kEndRecord + comment;
  }

  bool open() {
    archive_read_set_callback_data(archive_, this);
    archive_read_set_read_callback(archive_, &LibarchiveWalker::read_block);
    // An unpacked stream is read forward only.
    if (!gzip_) {
      archive_read_set_skip_callback(archive_, &LibarchiveWalker::skip_bytes);
      archive_read_set_seek_callback(archive_, &LibarchiveWalker::seek_to);
    }
    return archive_read_open1(archive_) == ARCHIVE_OK;
  }

  std::string error_text() const {
    const char* text = archive_error_string(archive_);
    return text != nullptr ? text : "the archive cannot be read";
  }

  static la_ssize_t read_block(archive* a, void* self_pointer,
                               const void** block) {
    auto& self = *static_cast<LibarchiveWalker*>(self_pointer);
    if (self.gzip_) {
      const long got = self.gzip_->read(self.block_.data(), self.block_.size());
      if (got < 0) {
        archive_set_error(a, EINVAL, "%s",
                          self.gzip_->failure_reason().c_str());
        return -1;
      }
      *block = self.block_.data();
      return got;
    }
    const long got = self.input_->read_at(self.position_, self.block_.data(),
                                          self.block_.size());
    if (got < 0) {
      archive_set_error(a, errno, "%s", std::strerror(errno));
      return -1;
    }
    if (self.lzma_dictionary_) {
      self.patch_lzma_dictionary(got);
    }
    self.position_ += got;
    *block = self.block_.data();
    return got;
  }

  static la_int64_t skip_bytes(archive* /*a*/, void* self_pointer,
                               la_int64_t request) {
    auto& self = *static_cast<LibarchiveWalker*>(self_pointer);
    const la_int64_t skipped =
        skippable_bytes(request, self.position_, self.input_->size());
    self.position_ += skipped;
    return skipped;
  }

  static la_int64_t seek_to(archive* /*a*/, void* self_pointer,
                            la_int64_t offset, int whence) {
    auto& self = *static_cast<LibarchiveWalker*>(self_pointer);
    la_int64_t target = offset;
    if (whence == SEEK_CUR) {
      target += self.position_;
    } else if (whence == SEEK_END) {
      target += self.input_->size();
    }
    if (target < 0) {
      return ARCHIVE_FATAL;
    }
    self.position_ = target;
    return target;
  }

  // The dictionary size in the header of an LZMA-alone stream, bytes 1 to
  // 4, as libarchive is given it.
  void patch_lzma_dictionary(long got) {
    constexpr std::int64_t kField = 1;
    for (std::int64_t at = kField; at < kField + 4; ++at) {
      if (at >= position_ && at < position_ + got) {
        block_[static_cast<std::size_t>(at - position_)] =
            static_cast<char>(*lzma_dictionary_ >> (8 * (at - kField)) & 0xffU);
      }
    }
  }

  std::shared_ptr<const InputFile> input_;
  std::unique_ptr<GzipStream> gzip_;
  std::vector<char> block_;
  FileKind kind_;
  std::optional<std::uint32_t> lzma_dictionary_;
  la_int64_t position_ = 0;
  archive* archive_ = nullptr;
  std::unique_ptr<RarHeaders> rar_;
  std::size_t member_index_ = 0;
  uLong crc_ = 0;  // of a RAR member's data so far
  bool stream_;    // a compressed stream, not an archive of members
  bool seen_member_ = false;
  bool empty_text_ = false;
  bool ended_ = false;
  bool failed_ = false;
  std::string failure_;
};

}  // namespace

std::int64_t skippable_bytes(std::int64_t request, std::int64_t position,
                             std::int64_t size) {
  // A seek may have gone past the end; no skip goes back.
  const std::int64_t left = position < size ? size - position : 0;
  return std::clamp<std::int64_t>(request, 0, left);
}

std::uint32_t libarchive_lzma_dictionary(std::uint32_t dictionary) {
  // libarchive takes a stream only with a dictionary of 2^12 to 2^27 bytes.
  // A larger dictionary unpacks the same bytes, and a smaller one all of a
  // text up to its size: a match farther back is an error, never other
  // text.
  constexpr std::uint32_t kSmallest = std::uint32_t{1} << 12;
  constexpr std::uint32_t kLargest = std::uint32_t{1} << 27;
  std::uint32_t size = kSmallest;
  while (size < dictionary && size < kLargest) {
    size <<= 1;
  }
  return size;
}

std::unique_ptr<MemberWalker> make_libarchive_walker(
    FileKind kind, std::shared_ptr<const InputFile> input) {
  return std::unique_ptr<MemberWalker>(
      new (std::nothrow) LibarchiveWalker(kind, std::move(input)));
}

}  // namespace vork::lists
