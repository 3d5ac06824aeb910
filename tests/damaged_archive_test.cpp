// Archives and compressed files that are damaged, cut short or hold what
// cannot be read as a list, given to the built program: each must end with
// its record's status and message, never as a good list. Those that are
// whole must read as the plain text does.

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "scratch_run.h"

namespace vork::lists {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::read_file;

const fs::path& scratch() {
  static const testing::ScratchFolder folder("vork-damaged");
  return folder.path();
}

// A short list: every damage here falls within its first 512 bytes
// unpacked, while the format is still being told.
const std::string& short_list() {
  static const std::string text = [] {
    const std::string sample = read_file(VORK_SAMPLE_NODELIST);
    return sample.substr(0, sample.rfind('\n', 400) + 1);
  }();
  return text;
}

std::string gzip(const std::string& text) {
  z_stream zlib{};
  EXPECT_EQ(deflateInit2(&zlib, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY),
            Z_OK);
  std::string packed(deflateBound(&zlib, static_cast<uLong>(text.size())) + 32,
                     '\0');
  zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zlib.avail_in = static_cast<uInt>(text.size());
  zlib.next_out = reinterpret_cast<Bytef*>(packed.data());
  zlib.avail_out = static_cast<uInt>(packed.size());
  EXPECT_EQ(deflate(&zlib, Z_FINISH), Z_STREAM_END);
  packed.resize(zlib.total_out);
  deflateEnd(&zlib);
  return packed;
}

std::string cut(const std::string& bytes, std::size_t count) {
  return bytes.substr(0, bytes.size() - count);
}

std::uint32_t crc32_of(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
            static_cast<uInt>(bytes.size())));
}

std::string le(std::uint64_t value, int width) {
  std::string bytes;
  for (int i = 0; i < width; ++i) {
    bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  }
  return bytes;
}

// RAR archives of stored members, written here as no free program writes
// them; `flags` are each file header's split flags.
struct RarMember {
  std::string name;
  std::string data;
  unsigned flags = 0;
  std::uint32_t crc = 0;  // of the whole member; 0: of `data`
};

std::string rar4_block(unsigned type, unsigned flags, const std::string& body) {
  const std::string header = std::string(1, static_cast<char>(type)) +
                             le(flags, 2) + le(7 + body.size(), 2) + body;
  return le(crc32_of(header) & 0xffff, 2) + header;
}

std::string rar4(const std::vector<RarMember>& members) {
  std::string out = "Rar!\x1a\x07\x00"s;
  out += rar4_block(0x73, 0, std::string(6, '\0'));
  for (const RarMember& member : members) {
    const std::uint32_t crc =
        member.crc != 0 ? member.crc : crc32_of(member.data);
    const std::string body =
        le(member.data.size(), 4) + le(member.data.size(), 4) + '\0' +
        le(crc, 4) + le(0x1598e000, 4) + '\x14' + '\x30' +
        le(member.name.size(), 2) + le(0x20, 4) + member.name;
    out += rar4_block(0x74, 0x8000 | member.flags, body) + member.data;
  }
  return out + rar4_block(0x7b, 0x4000, "");
}

std::string vint(std::uint64_t value) {
  std::string out;
  do {
    const auto byte = static_cast<unsigned char>(value & 0x7f);
    value >>= 7;
    out += static_cast<char>(byte | (value != 0 ? 0x80 : 0));
  } while (value != 0);
  return out;
}

std::string rar5_header(const std::string& fields) {
  const std::string size = vint(fields.size());
  return le(crc32_of(size + fields), 4) + size + fields;
}

// `volume`: the archive says it is one volume of several.
std::string rar5(const std::vector<RarMember>& members, bool volume) {
  std::string out = "Rar!\x1a\x07\x01\x00"s;
  out += rar5_header(vint(1) + vint(0) + vint(volume ? 1 : 0));
  for (const RarMember& member : members) {
    const std::uint32_t crc =
        member.crc != 0 ? member.crc : crc32_of(member.data);
    const std::string fields =
        vint(2) + vint(2 | member.flags) + vint(member.data.size()) + vint(4) +
        vint(member.data.size()) + vint(0100644) + le(crc, 4) + vint(0) +
        vint(1) + vint(member.name.size()) + member.name;
    out += rar5_header(fields) + member.data;
  }
  return out + rar5_header(vint(5) + vint(0) + vint(0));
}

using Setup = std::function<void(archive*)>;

std::string archive_of(
    const Setup& setup,
    const std::vector<std::pair<std::string, std::string>>& members) {
  std::string bytes(1 << 20, '\0');
  std::size_t used = 0;
  archive* writer = archive_write_new();
  setup(writer);
  EXPECT_EQ(
      archive_write_open_memory(writer, bytes.data(), bytes.size(), &used),
      ARCHIVE_OK);
  for (const auto& [name, data] : members) {
    archive_entry* header = archive_entry_new();
    archive_entry_set_pathname(header, name.c_str());
    archive_entry_set_filetype(header, AE_IFREG);
    archive_entry_set_perm(header, 0644);
    archive_entry_set_mtime(header, 662342400, 0);
    archive_entry_set_size(header, static_cast<la_int64_t>(data.size()));
    EXPECT_EQ(archive_write_header(writer, header), ARCHIVE_OK);
    archive_write_data(writer, data.data(), data.size());
    archive_entry_free(header);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  bytes.resize(used);
  return bytes;
}

const Setup kTar = [](archive* a) { archive_write_set_format_ustar(a); };
const Setup kZip = [](archive* a) { archive_write_set_format_zip(a); };
const Setup kStoredZip = [](archive* a) {
  archive_write_set_format_zip(a);
  archive_write_set_options(a, "zip:compression=store");
};

// `bytes` with the byte `offset` bytes after the first `marker` changed.
std::string changed(std::string bytes, const std::string& marker,
                    std::size_t offset) {
  bytes[bytes.find(marker) + offset] ^= 0x21;
  return bytes;
}

// A stored ARC member holding the list, and the end mark.
std::string arc_of(const std::string& text) {
  unsigned crc = 0;
  for (const char byte : text) {
    crc ^= static_cast<unsigned char>(byte);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xa001 : crc >> 1;
    }
  }
  return "\x1a\x02NODELIST.074"s + '\0' + le(text.size(), 4) + le(0x1596, 2) +
         le(0, 2) + le(crc, 2) + le(text.size(), 4) + text + "\x1a"s + '\0';
}

// What a run of `vork --csv FILE` ends with.
struct Outcome {
  int exit_status = 0;
  std::string status;  // the record's
  std::string message;
};

// The record's fourth field, its status.
std::string record_status(const std::string& csv) {
  const std::size_t record = csv.find('\n');
  if (record == std::string::npos) {
    return "(no record)";
  }
  std::size_t at = record + 1;
  for (int field = 0; field < 3; ++field) {
    at = csv.find(',', at) + 1;
  }
  return csv.substr(at, csv.find(',', at) - at);
}

Outcome run_csv(const std::string& name, const std::string& bytes) {
  const fs::path path = scratch() / name;
  testing::write_file(path, bytes);
  const testing::ProcessRun run =
      testing::run_program(VORK_BINARY, {"--csv", path.string()}, scratch());
  return {run.status, record_status(run.out), read_file(scratch() / "stderr")};
}

struct Row {
  std::string name;
  std::function<std::string()> bytes;
  int exit_status;
  std::string status;
  std::string message;  // a part of what is written to standard error
};

void check(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    const Outcome outcome = run_csv(row.name, row.bytes());
    EXPECT_EQ(outcome.exit_status, row.exit_status) << row.name;
    EXPECT_EQ(outcome.status, row.status) << row.name;
    EXPECT_NE(outcome.message.find(row.message), std::string::npos)
        << row.name << ": " << outcome.message;
  }
}

TEST(DamagedArchives, FailWithTheirMessageNeverAsAGoodList) {
  const std::string& text = short_list();
  const std::string packed = gzip(text);
  const std::string other = "some other member\n";
  std::string tar_two =
      archive_of(kTar, {{"NODELIST.074", text}, {"B", other}});
  // The second header's name changed: its checksum no longer adds up.
  const std::size_t second = 512 + (text.size() + 511) / 512 * 512;
  const std::string bad_checksum = tar_two.replace(second, 1, "C");
  const std::string half = text.substr(0, text.size() / 2);
  const std::string rest = text.substr(text.size() / 2);
  const std::vector<Row> rows = {
      {"trailer-cut.gz", [&] { return cut(packed, 4); }, 1, "read_failed",
       "truncated gzip data"},
      {"last-byte-cut.gz", [&] { return cut(packed, 1); }, 1, "read_failed",
       "truncated gzip data"},
      {"bytes-after.gz", [&] { return packed + "junk\n"; }, 1, "read_failed",
       "data after the end of the gzip stream"},
      {"second-member-cut.gz",
       [&] { return packed + gzip(text).substr(0, 12); }, 1, "read_failed",
       "truncated gzip data"},
      {"zeros-then-data.gz",
       [&] { return packed + std::string(100, '\0') + "data\n"; }, 1,
       "read_failed", "data after the end of the gzip stream"},
      // A block's magic and no more: no filter takes it.
      {"cut-10.bz2", [] { return "BZh91AY&SY"s; }, 1, "read_failed",
       "the bzip2 data cannot be unpacked"},
      {"cut-13.bz2", [] { return "BZh91AY&SY\x12\x34\x56"s; }, 1, "read_failed",
       "the bzip2 data cannot be unpacked"},
      {"first-volume.rar",
       [&] {
         return rar4({{"NODELIST.074", half, 0x02, crc32_of(text)}});
       },
       1, "read_failed", "a RAR member split across volumes"},
      {"first-volume-5.rar",
       [&] {
         return rar5({{"NODELIST.074", half, 0x10, crc32_of(text)}}, true);
       },
       1, "read_failed", "a RAR member split across volumes"},
      // Both parts of a member in one file, then a member whose changed
      // byte only its own CRC shows.
      {"split-inside-5.rar",
       [&] {
         return rar5(
             {{"NODELIST.074", half, 0x10, crc32_of(text)},
              {"NODELIST.074", rest, 0x08, crc32_of(text)},
              {"NODELIST.075", "X" + text.substr(1), 0, crc32_of(text)}},
             false);
       },
       1, "read_failed", "a RAR member split across volumes"},
      {"bad-checksum.tar", [&] { return bad_checksum; }, 1, "read_failed",
       "Damaged tar archive"},
      // The member's header and the central directory disagree on the
      // name.
      {"local-name.zip",
       [&] {
         return changed(archive_of(kStoredZip, {{"NODELIST.074", text}}),
                        "PK\3\4", 30);
       },
       1, "read_failed",
       "a zip member's header differs from the central directory"},
      // And the same made whole read as the list.
      {"whole.gz", [&] { return packed; }, 0, "ok", ""},
      {"whole.rar",
       [&] {
         return rar4({{"NODELIST.074", text}});
       },
       0, "ok", ""},
      {"whole-5.rar",
       [&] {
         return rar5({{"NODELIST.074", text}}, false);
       },
       0, "ok", ""},
      {"whole.arc", [&] { return arc_of(text); }, 0, "ok", ""},
      // An ARC inside another archive is read as the archive it is.
      {"arc-inside.gz", [&] { return gzip(arc_of(text)); }, 0, "ok", ""},
      {"arc-inside.zip",
       [&] {
         return archive_of(kZip, {{"NODELIST.ARC", arc_of(text)}});
       },
       0, "ok", ""},
      {"arc-inside.tar",
       [&] {
         return archive_of(kTar, {{"NODELIST.ARC", arc_of(text)}});
       },
       0, "ok", ""},
      {"whole.zip",
       [&] {
         return archive_of(kStoredZip, {{"NODELIST.074", text}});
       },
       0, "ok", ""},
  };
  check(rows);
}

// LZMA-alone streams whose dictionary sizes libarchive does not take by
// themselves: each is unpacked, never read as its own bytes. xz packs the
// list with the smallest dictionary; any larger size in the header unpacks
// it the same, as xz itself shows.
TEST(DamagedArchives, LzmaOfEveryDictionarySizeIsUnpacked) {
  if (std::system("command -v xz >/dev/null") != 0) {
    GTEST_SKIP() << "xz is not installed";
  }
  const fs::path plain = scratch() / "plain.nl";
  testing::write_file(plain, short_list());
  const testing::ProcessRun expected =
      testing::run_program(VORK_BINARY, {"--csv", plain.string()}, scratch());
  const std::string expected_fields =
      expected.out.substr(expected.out.find(",,ok,"));
  const fs::path small = scratch() / "small.lzma";
  const std::string command = "xz --format=lzma --lzma1=dict=4KiB -c '" +
                              plain.string() + "' > '" + small.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string packed = read_file(small);
  constexpr std::uint32_t kKiB = 1024;
  constexpr std::uint32_t kMiB = 1024 * kKiB;
  for (const std::uint32_t dictionary :
       {4 * kKiB, 6 * kKiB, 12 * kKiB, 1536 * kKiB, 3 * kMiB, 96 * kMiB,
        128 * kMiB, 256 * kMiB, 768 * kMiB, 1024 * kMiB}) {
    std::string bytes = packed;
    bytes.replace(1, 4, le(dictionary, 4));
    const fs::path path = scratch() / "dictionary.lzma";
    testing::write_file(path, bytes);
    const std::string xz_reads = "xz --format=lzma -dc '" + path.string() +
                                 "' | cmp -s - '" + plain.string() + "'";
    ASSERT_EQ(std::system(xz_reads.c_str()), 0) << dictionary;
    const testing::ProcessRun run =
        testing::run_program(VORK_BINARY, {"--csv", path.string()}, scratch());
    EXPECT_EQ(run.status, 0) << dictionary;
    const std::size_t fields = run.out.find(",,ok,");
    EXPECT_TRUE(fields != std::string::npos &&
                run.out.substr(fields) == expected_fields)
        << dictionary << ": " << run.out;
  }
}

}  // namespace
}  // namespace vork::lists
