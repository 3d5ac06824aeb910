// Lists and opens archives that the tests write with libarchive's writer,
// on a real file system; the archivers' own files are tested end to end by
// archive_test.sh.

#include "input/archive_source.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "diffs/nodediff.h"
#include "input/kept_texts.h"
#include "input/looked_once.h"
#include "input/member_choice.h"
#include "scratch_run.h"
#include "text/read_once.h"

namespace vork::lists {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::read_file;

// The folder is made at the first call and shared by the tests of this program, so a file name
// used again replaces the earlier file: cut.tar, for one, is written by two tests. A test must
// therefore write what it reads and not count on what another left.
const fs::path& scratch() {
  static const testing::ScratchFolder folder("vork-lists");
  return folder.path();
}

// The full path comes back as a string because the listing and opening calls take one, so a call
// can stand directly in a table row. The row then both makes the file and names it.
std::string write_file(const std::string& name, const std::string& bytes) {
  const fs::path path = scratch() / name;
  testing::write_file(path, bytes);
  return path.string();
}

// Read from disk at the first call and kept, since nearly every test builds its data from it. The
// reference stays good until the program ends, so callers cut copies from it and never change it.
const std::string& sample() {
  static const std::string text = read_file(VORK_SAMPLE_NODELIST);
  return text;
}

// The constructor's defaults let {name, data} stand for a regular file and let emplace_back build
// one from the same two values. The link is told by the type: with AE_IFLNK it is a symbolic
// link's target, with another type and a link that is not empty it makes a hard link.
struct Entry {
  Entry(std::string name_, std::string data_, unsigned type_ = AE_IFREG,
        std::string link_ = "")
      : name(std::move(name_)),
        data(std::move(data_)),
        type(type_),
        link(std::move(link_)) {}

  std::string name;
  std::string data;
  unsigned type;
  std::string link;  // a symbolic link's target, or a hard link's
};

// A folder carries neither data nor link, so write_archive gives it a size of 0 and writes a
// header alone.
Entry folder(const std::string& name) { return {name, "", AE_IFDIR, ""}; }

}  // namespace
using Setup = std::function<void(archive*)>;
namespace {

// Writes `entries` into scratch()/name in the format and filters that
// `setup` selects.
std::string write_archive(const std::string& name, const Setup& setup,
                          const std::vector<Entry>& entries) {
  // The steps follow the order libarchive asks for: format and filters are chosen before the file
  // is opened, then each header is followed by its data, and closing comes last. A failed step is
  // recorded as a test failure but does not stop the writing, and the path is returned all the
  // same.
  const std::string path = (scratch() / name).string();
  archive* writer = archive_write_new();
  setup(writer);
  EXPECT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK)
      << archive_error_string(writer);
  for (const Entry& entry : entries) {
    archive_entry* header = archive_entry_new();
    archive_entry_set_pathname(header, entry.name.c_str());
    archive_entry_set_filetype(header, entry.type);
    archive_entry_set_perm(header, 0644);
    // One fixed time for every member keeps the clock out of the headers.
    archive_entry_set_mtime(header, 662342400, 0);
    // Links get a target in place of a size, because they hold no bytes of their own. A hard link
    // keeps the regular file type, so it is recognized here by its link text alone.
    if (entry.type == AE_IFLNK) {
      archive_entry_set_symlink(header, entry.link.c_str());
    } else if (!entry.link.empty()) {
      archive_entry_set_hardlink(header, entry.link.c_str());
    } else {
      archive_entry_set_size(header,
                             static_cast<la_int64_t>(entry.data.size()));
    }
    EXPECT_EQ(archive_write_header(writer, header), ARCHIVE_OK)
        << name << ": " << archive_error_string(writer);
    // Folders, links and empty files have nothing to write after the header. Otherwise libarchive
    // must take the whole text in one call: a smaller count would mean that the size set in the
    // header was too small.
    if (!entry.data.empty()) {
      EXPECT_EQ(
          archive_write_data(writer, entry.data.data(), entry.data.size()),
          static_cast<la_ssize_t>(entry.data.size()));
    }
    archive_entry_free(header);
  }
  // Closing writes what belongs at the end, such as a zip's central directory or the trailer of a
  // gzip stream. It must come before the path is returned, since callers read, cut or damage the
  // finished file at once.
  EXPECT_EQ(archive_write_close(writer), ARCHIVE_OK) << name;
  archive_write_free(writer);
  return path;
}

const Setup kZip = [](archive* a) { archive_write_set_format_zip(a); };
// Stored members stand in the file byte for byte. Tests that damage a list rely on this: they can
// search the archive for the text and change one byte of it, which leaves the structure whole and
// only the CRC wrong.
const Setup kStoredZip = [](archive* a) {
  archive_write_set_format_zip(a);
  archive_write_set_options(a, "zip:compression=store");
};
const Setup kSevenZip = [](archive* a) { archive_write_set_format_7zip(a); };
const Setup kTar = [](archive* a) { archive_write_set_format_ustar(a); };
const Setup kTarGz = [](archive* a) {
  archive_write_set_format_ustar(a);
  archive_write_add_filter_gzip(a);
};
// The raw format writes one entry's data with no header around it, so the result is just a
// compressed stream, like that of a plain compressor. The entry's name, "data" in the rows, is not
// kept in the file. The filter is captured by value because the Setup is called after this
// function has returned.
Setup raw(int (*filter)(archive*)) {
  return [filter](archive* a) {
    archive_write_set_format_raw(a);
    filter(a);
  };
}

// Everything a source gives until it ends: the bytes, and -1 or 0.
struct Reading {
  // What came before a failure stays here, so a test can tell a failure in the middle of a list
  // from one found after its whole text.
  std::string bytes;
  long end = 0;
  std::string reason;
};

// Reads until a call gives 0 (the end) or less (a failure). The reason is fetched only for a
// failure and while the source still exists, so the Reading can be checked after the source is
// gone. The chunk size is how tests vary where the pieces of a text are split; it must be above 0.
Reading read_all(ByteSource& source, std::size_t chunk = 4096) {
  Reading reading;
  std::vector<char> buffer(chunk);
  for (;;) {
    const long got = source.read(buffer.data(), buffer.size());
    if (got <= 0) {
      reading.end = got;
      if (got < 0) {
        reading.reason = source.failure_reason();
      }
      return reading;
    }
    reading.bytes.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

using Lists = std::vector<std::optional<std::string>>;

// One table covers the kind told from a file, the lists named in it and the way listing fails. The
// files are made while the table is built, so the folder that the last row needs is created before
// it.
TEST(ListContents, TellsTheListsOfEachKindOfFile) {
  const std::string day_50 = sample().substr(0, 5000);
  fs::create_directory(scratch() / "a folder");
  struct Row {
    std::string path;
    FileKind kind;
    // A list without a name, std::nullopt, stands for the one text of a plain or compressed file.
    // Members of an archive are given by their whole path inside it, in the archive's order.
    Lists lists;
    ListFailure failure = ListFailure::none;
  };
  // The rows fix which members count. README beside NODELIST.362 is passed over, while a sole
  // regular file counts whatever its name: lists/nodes.txt is taken, but nodes.txt beside README
  // is not. Links do not count, even when named like lists. A tar.gz lists its member by name,
  // whereas a plain gzip has one text without a name, even when that text is empty.
  const std::vector<Row> rows = {
      {write_file("plain.nl", sample()), FileKind::plain, {std::nullopt}},
      {write_file("empty.nl", ""), FileKind::plain, {std::nullopt}},
      {write_file("eot.nl", "\x1a" + sample()),
       FileKind::plain,
       {std::nullopt}},
      {write_archive("one.zip", kZip, {{"NODELIST.362", sample()}}),
       FileKind::zip,
       {"NODELIST.362"}},
      {write_archive("several.zip", kZip,
                     {{"README", "hello"},
                      folder("lists/"),
                      {"lists/FSXNET.050", day_50},
                      {"NODELIST.362", sample()}}),
       FileKind::zip,
       {"lists/FSXNET.050", "NODELIST.362"}},
      {write_archive("only-file.7z", kSevenZip,
                     {folder("lists"), {"lists/nodes.txt", sample()}}),
       FileKind::seven_zip,
       {"lists/nodes.txt"}},
      {write_archive("links.tar", kTar,
                     {{"nodes.txt", sample()},
                      {"NODELIST.100", "", AE_IFLNK, "nodes.txt"},
                      {"NODELIST.101", "", AE_IFREG, "nodes.txt"}}),
       FileKind::tar,
       {"nodes.txt"}},
      {write_archive("two-files.zip", kZip,
                     {{"README", "hello"}, {"nodes.txt", sample()}}),
       FileKind::zip,
       {},
       ListFailure::cannot_open},
      {write_archive("folders.tar", kTar, {folder("a/"), folder("a/b/")}),
       FileKind::tar,
       {},
       ListFailure::cannot_open},
      {write_file("empty.zip", "PK\5\6"s + std::string(18, '\0')),
       FileKind::zip,
       {},
       ListFailure::cannot_open},
      {write_archive("list.tar.gz", kTarGz, {{"NODELIST.050", day_50}}),
       FileKind::gzip,
       {"NODELIST.050"}},
      {write_archive("list.gz", raw(archive_write_add_filter_gzip),
                     {{"data", sample()}}),
       FileKind::gzip,
       {std::nullopt}},
      {write_archive("list.bz2", raw(archive_write_add_filter_bzip2),
                     {{"data", sample()}}),
       FileKind::bzip2,
       {std::nullopt}},
      {write_archive("list.xz", raw(archive_write_add_filter_xz),
                     {{"data", sample()}}),
       FileKind::xz,
       {std::nullopt}},
      {write_archive("list.lzma", raw(archive_write_add_filter_lzma),
                     {{"data", sample()}}),
       FileKind::lzma,
       {std::nullopt}},
      {write_archive("list.zst", raw(archive_write_add_filter_zstd),
                     {{"data", sample()}}),
       FileKind::zstd,
       {std::nullopt}},
      {write_archive("list.Z", raw(archive_write_add_filter_compress),
                     {{"data", sample()}}),
       FileKind::compress,
       {std::nullopt}},
      {write_archive("nothing.gz", raw(archive_write_add_filter_gzip),
                     {{"data", ""}}),
       FileKind::gzip,
       {std::nullopt}},
      {(scratch() / "missing.zip").string(),
       FileKind::plain,
       {},
       ListFailure::cannot_open},
      {(scratch() / "a folder").string(),
       FileKind::plain,
       {},
       ListFailure::cannot_open},
  };
  // Failure, ok() and reason have to agree in every row: a reason is there exactly when listing
  // failed. The kind is checked for failures too, so an archive without a list still tells its
  // format, and a missing file or a folder counts as plain.
  for (const Row& row : rows) {
    const Contents contents = list_contents(row.path);
    const std::string name = fs::path(row.path).filename().string();
    EXPECT_EQ(contents.failure, row.failure) << name << ": " << contents.reason;
    EXPECT_EQ(contents.ok(), row.failure == ListFailure::none) << name;
    EXPECT_EQ(contents.kind, row.kind) << name;
    EXPECT_EQ(contents.lists, row.lists) << name;
    EXPECT_EQ(contents.reason.empty(), contents.ok()) << name;
  }
  // Uses the archive that a row above has written, to pin the wording a user sees when two
  // ordinary files leave no choice.
  EXPECT_EQ(list_contents(scratch() / "two-files.zip").reason,
            "no nodelist in the archive");
}

// Opens lists by name and without one, and compares the whole text with what went in. Reading
// across many pieces shows that nothing is lost or repeated where one buffer ends and the next
// begins.
TEST(OpenList, GivesEachListsTextInPiecesOfAnySize) {
  std::string large;  // many times any buffer on the way
  // Each copy of the sample is cut before its byte 26, because that byte ends a list: left in, it
  // would put an end mark after the first copy and many more behind it.
  while (large.size() < 3'000'000) {
    large += sample().substr(0, sample().find('\x1a'));
  }
  const std::string day_50 = sample().substr(0, 5000);
  write_archive("pieces.zip", kZip,
                {{"NODELIST.362", large}, {"FSXNET.050", day_50}});
  // The members stand in the opposite order to the zip's. Opening without a name takes the first
  // list, so the same call must give the large text from pieces.zip and the short one from
  // pieces.7z.
  write_archive("pieces.7z", kSevenZip,
                {{"FSXNET.050", day_50}, {"NODELIST.362", large}});
  write_archive("pieces.tar.gz", kTarGz,
                {{"NODELIST.362", large}, {"FSXNET.050", day_50}});
  write_archive("pieces.xz", raw(archive_write_add_filter_xz),
                {{"data", large}});
  write_file("pieces.nl", large);
  struct Row {
    std::string file;
    std::optional<std::string> member;
    // A reference spares a copy of some three million bytes per row; the texts it names are
    // declared before the table and outlive it.
    const std::string& text;
  };
  const std::vector<Row> rows = {
      {"pieces.zip", "NODELIST.362", large},
      {"pieces.zip", "FSXNET.050", day_50},
      {"pieces.zip", std::nullopt, large},
      {"pieces.7z", "NODELIST.362", large},
      {"pieces.7z", std::nullopt, day_50},
      {"pieces.tar.gz", "FSXNET.050", day_50},
      {"pieces.tar.gz", "NODELIST.362", large},
      {"pieces.xz", std::nullopt, large},
      {"pieces.nl", std::nullopt, large},
  };
  for (const Row& row : rows) {
    // Pieces of 7 bytes fit no block or buffer size evenly and so cross their borders at odd
    // places. They are used for the short text only: the large one would take over 428,000 reads.
    for (const std::size_t chunk : {std::size_t{1} << 16, std::size_t{7}}) {
      if (chunk == 7 && row.text.size() > 10000) {
        continue;
      }
      const std::string tag = row.file + " " + row.member.value_or("-") + " " +
                              std::to_string(chunk);
      std::string reason;
      const std::unique_ptr<ByteSource> source =
          open_list((scratch() / row.file).string(), row.member, reason);
      ASSERT_TRUE(source) << tag << ": " << reason;
      const Reading reading = read_all(*source, chunk);
      EXPECT_EQ(reading.end, 0) << tag << ": " << reading.reason;
      // Compared inside EXPECT_TRUE, so that a mismatch prints the row's tag and not megabytes of
      // both texts.
      EXPECT_TRUE(reading.bytes == row.text) << tag;
      EXPECT_EQ(source->read(nullptr, 0), 0) << tag << ": the end stays";
    }
  }
}

// Flips one byte of a file at `offset` (from the end when negative).
void flip_byte(const std::string& path, long offset) {
  // The whole file is read, changed and written back, so the offset must lie inside it. With 1000
  // bytes, an offset of -8 means byte 992, the eighth from the end.
  std::string bytes = read_file(path);
  const std::size_t at = offset < 0
                             ? bytes.size() - static_cast<std::size_t>(-offset)
                             : static_cast<std::size_t>(offset);
  // Flipping one bit makes the byte differ from what it was, whatever its value, and leaves the
  // length of the file alone.
  bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // when the caller opens it.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Drops the end of the file, as a broken transfer would. The size must be below the present one,
// since resize_file would otherwise lengthen the file with zero bytes.
void cut_to(const std::string& path, std::size_t size) {
  fs::resize_file(path, size);
}

// Every row writes a good archive, harms one spot and reads the first list to the end. The read
// has to end in -1: a 0 would pass a damaged list off as a complete one. Where the damage lies
// after the list, the text may come whole, but the failure must still follow it.
TEST(OpenList, DamageAnywhereIsAReadFailureNeverAnEnd) {
  // Without its closing byte 26: the damage after the text must show after
  // the whole text was read.
  const std::string text = sample().substr(0, sample().find('\x1a'));
  // Filler long enough that the damage lies far behind the list, and free of byte 26, so that it
  // cannot end a text itself.
  const std::string other(100000, 'x');
  struct Row {
    std::string name;
    // A function and not a path, so that each archive is made and damaged when its row's turn
    // comes. The lambdas hold text and the filler by reference; both are declared before the
    // table.
    std::function<std::string()> make;  // writes and damages; the path
    bool member_comes_whole;            // damage lies past the member's data
    // An empty string is found in every reason, so rows with "" check that reading fails but leave
    // the wording open.
    std::string reason;                 // a part of the failure's reason
  };
  const std::vector<Row> rows = {
      {"a byte of stored zip data",
       [&] {
         const std::string path =
             write_archive("crc.zip", kStoredZip, {{"NODELIST.362", text}});
         // Stored data needs no unpacking that could stumble over the change, so the CRC is the
         // one thing that gives it away.
         flip_byte(path, 100);
         return path;
       },
       false, "CRC"},
      {"a byte past the byte 26 that ends the text",
       [&] {
         const std::string path =
             write_archive("after-eot.zip", kStoredZip,
                           {{"NODELIST.362", text + "\x1a" + other}});
         // The search aims at the filler of 100,000 x behind the byte 26, and 50,000 further on is
         // about its middle. A source that stopped at the end mark would never meet the damage, so
         // this row shows that the rest of the member is read and checked as well.
         const std::string bytes = read_file(path);
         flip_byte(path, static_cast<long>(bytes.find("xxxx") + 50000));
         return path;
       },
       false, "CRC"},
      {"a gzip CRC",
       [&] {
         const std::string path = write_archive(
             "crc.gz", raw(archive_write_add_filter_gzip), {{"data", text}});
         // A gzip stream ends with 8 bytes, the CRC in four and then the length in four, lowest
         // byte first. Eight from the end is therefore the first byte of the CRC.
         flip_byte(path, -8);
         return path;
       },
       false, "incorrect data check"},
      {"a gzip length",
       [&] {
         const std::string path = write_archive(
             "length.gz", raw(archive_write_add_filter_gzip), {{"data", text}});
         // Two from the end is the third byte of the length, so the recorded length is off by 0x20
         // << 16, or 2,097,152. The CRC still matches, which leaves the length check alone to
         // notice.
         flip_byte(path, -2);
         return path;
       },
       false, "incorrect length check"},
      {"bytes after the gzip data",
       [&] {
         const std::string path = write_archive(
             "tail.gz", raw(archive_write_add_filter_gzip), {{"data", text}});
         // The line feed starts no further gzip stream, so it counts as damage although the stream
         // before it is whole.
         std::ofstream(path, std::ios::binary | std::ios::app) << "\n";
         return path;
       },
       false, ""},
      {"a tar cut inside the member after the list",
       [&] {
         const std::string path = write_archive(
             "cut.tar", kTar, {{"NODELIST.362", text}, {"OTHER", other}});
         // Taking 60,000 bytes off removes the padding at the end of the tar and a part of OTHER's
         // 100,000 bytes, so the cut falls inside OTHER. The list before it is untouched and comes
         // whole, then the failure shows. The reason is sought as "runcated" to match it with a
         // large or a small t.
         cut_to(path, fs::file_size(path) - 60000);
         return path;
       },
       true, "runcated"},
      {"a zip cut short, its central directory lost",
       [&] {
         const std::string path = write_archive(
             "cut.zip", kStoredZip, {{"NODELIST.362", text}, {"OTHER", other}});
         // This length reaches past the list into OTHER's data. The central directory stands at
         // the end of a zip and goes with the rest.
         cut_to(path, text.size() + 50000);
         return path;
       },
       false, ""},
      {"a zip member header after the list",
       [&] {
         const std::string path =
             write_archive("header.zip", kStoredZip,
                           {{"NODELIST.362", text}, {"OTHER", other}});
         const std::string bytes = read_file(path);
         // Searching from offset 4 skips the signature that opens the file and finds the next
         // member's header. One further on is its K, which becomes k (0x4b ^ 0x20 = 0x6b), so the
         // second header is no longer recognized.
         flip_byte(path, static_cast<long>(bytes.find("PK\3\4", 4) + 1));
         return path;
       },
       true, ""},
      {"a tar.gz cut in the gzip trailer",
       [&] {
         const std::string path =
             write_archive("cut.tar.gz", kTarGz, {{"NODELIST.362", text}});
         // Three bytes less leave five of the gzip trailer's eight. The compressed data before it
         // is complete, so the whole tar can still be unpacked and the list comes whole before the
         // failure.
         cut_to(path, fs::file_size(path) - 3);
         return path;
       },
       true, "truncated"},
      {"a 7z cut short",
       [&] {
         const std::string path =
             write_archive("cut.7z", kSevenZip, {{"NODELIST.362", text}});
         // A 7z file keeps the header that describes its members at the end, so half a file has
         // lost it.
         cut_to(path, fs::file_size(path) / 2);
         return path;
       },
       false, ""},
      {"a tar cut before its first member ends",
       [&] {
         const std::string path =
             write_archive("early.tar", kTar, {{"NODELIST.362", text}});
         // A tar header takes 512 bytes, so 1,488 bytes of the list are left and its text cannot
         // come whole.
         cut_to(path, 2000);
         return path;
       },
       false, "runcated"},
  };
  // Opening must succeed in every row: damage is reported by reading, so a caller that only checks
  // the open has not seen it yet.
  for (const Row& row : rows) {
    const std::string path = row.make();
    std::string reason;
    const std::unique_ptr<ByteSource> source =
        open_list(path, std::nullopt, reason);
    ASSERT_TRUE(source) << row.name << ": " << reason;
    const Reading reading = read_all(*source);
    EXPECT_EQ(reading.end, -1) << row.name;
    EXPECT_NE(reading.reason.find(row.reason), std::string::npos)
        << row.name << ": " << reading.reason;
    if (row.member_comes_whole) {
      EXPECT_TRUE(reading.bytes == text) << row.name;
    }
    // A reader stops at the byte 26: the piece holding it is never handed
    // out before the rest was found whole.
    EXPECT_EQ(reading.bytes.find('\x1a'), std::string::npos) << row.name;
    // Once failed, a source must keep failing. If a second read gave 0, a caller that asks again
    // would take the list as finished.
    EXPECT_EQ(source->read(nullptr, 0), -1) << row.name << ": failure stays";
    const Contents contents = list_contents(path);
    // Listing may succeed or may report a failure in reading, depending on where the damage lies.
    // It must not claim that the file could not be opened.
    EXPECT_NE(contents.failure, ListFailure::cannot_open) << row.name;
  }
}

// Asking for a name must fail at once with a reason that fits the file: an archive lacks that
// member, while plain and compressed files have no members at all, even if the name looks right.
TEST(OpenList, AMemberThatIsNotThereCannotBeOpened) {
  const std::string zip =
      write_archive("named.zip", kZip, {{"NODELIST.362", sample()}});
  const std::string plain = write_file("named.nl", sample());
  const std::string gzip = write_archive(
      "named.gz", raw(archive_write_add_filter_gzip), {{"data", sample()}});
  struct Row {
    std::string path;
    std::string member;
    std::string reason;
  };
  const std::vector<Row> rows = {
      {zip, "NODELIST.363", "no member NODELIST.363 in the archive"},
      {plain, "NODELIST.362", "a plain text has no members"},
      {gzip, "NODELIST.362", "a compressed file has no members"},
  };
  for (const Row& row : rows) {
    std::string reason;
    EXPECT_EQ(open_list(row.path, row.member, reason), nullptr) << row.path;
    EXPECT_EQ(reason, row.reason) << row.path;
  }
}

// Runs `check` in a child process whose standard input is `bytes`, through
// a pipe or from a file, and returns its exit status.
int with_standard_input(const std::string& bytes, bool from_pipe,
                        const std::function<bool()>& check,
                        std::size_t skipped_prefix = 0) {
  // The check runs in a child so that each call starts with a fresh standard input and the test
  // program keeps its own. Failures recorded by EXPECT in the child would be lost with it, so the
  // check answers with a bool that becomes the exit status. The file is written before the fork,
  // for the pipe case too, where it is not used.
  const std::string file = write_file("stdin.bin", bytes);
  const pid_t child = ::fork();
  if (child == 0) {
    int fd = -1;
    if (from_pipe) {
      int ends[2];
      if (::pipe(ends) != 0) {
        ::_exit(100);
      }
      // A pipe holds only so much before a writer has to wait. If the child filled it before
      // reading, it could wait for itself forever, so a second child does the writing while this
      // one reads.
      if (::fork() == 0) {
        ::close(ends[0]);
        // Slowly, in pieces, as a pipe from another program delivers.
        for (std::size_t at = 0; at < bytes.size(); at += 1000) {
          // The last piece is whatever is left: 2,500 bytes go out as 1000, 1000 and 500.
          const std::size_t count =
              std::min<std::size_t>(1000, bytes.size() - at);
          if (::write(ends[1], bytes.data() + at, count) < 0) {
            ::_exit(1);
          }
        }
        ::_exit(0);
      }
      ::close(ends[1]);
      // The writing end was closed here just before, since a pipe ends only when no process holds
      // that end open. Left open, it would keep the check waiting for more after the last byte.
      fd = ends[0];
    } else {
      // The descriptor is moved past the prefix before the check starts, so standard input begins
      // in the middle of a file, as after an earlier program has read part of it.
      fd = ::open(file.c_str(), O_RDONLY);
      ::lseek(fd, static_cast<off_t>(skipped_prefix), SEEK_SET);
    }
    ::dup2(fd, STDIN_FILENO);
    ::close(fd);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // 0 means the check held, 1 that it did not, and 100 that no pipe could be made. A child killed
  // by a signal gives 128 plus its number, as in a shell, so a crash also differs from the 0 the
  // tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Folds opening, reading and comparing into one bool, because it runs inside the child, where only
// the exit status gets back to the test.
bool reads_as(const std::optional<std::string>& member,
              const std::string& text) {
  std::string reason;
  const std::unique_ptr<ByteSource> source = open_list("-", member, reason);
  if (!source) {
    return false;
  }
  const Reading reading = read_all(*source);
  return reading.end == 0 && reading.bytes == text;
}

// An archive on standard input can be listed and then opened several times in one process, though
// a pipe delivers its bytes once. A plain text there can be listed and read one time, and a second
// opening must fail with a reason.
TEST(OpenList, StandardInputIsReadOnceAndAnArchiveOnItAsOftenAsNeeded) {
  const std::string day_50 = sample().substr(0, 5000);
  const std::string zip_path = write_archive(
      "stdin.zip", kZip,
      {{"NODELIST.362", sample()}, {"README", "hi"}, {"FSXNET.050", day_50}});
  const std::string zip = read_file(zip_path);
  // The lists are opened in the reverse of their order and then once more without a name, which
  // has to give the first one, NODELIST.362. This only works if what came from standard input is
  // kept after the listing.
  const auto both_lists = [&] {
    const Contents contents = list_contents("-");
    return contents.ok() && contents.kind == FileKind::zip &&
           contents.lists == Lists{"NODELIST.362", "FSXNET.050"} &&
           reads_as("FSXNET.050", day_50) &&
           reads_as("NODELIST.362", sample()) &&
           reads_as(std::nullopt, sample());
  };
  // The chain of && fixes the order: list, read the text to its end, then open again. The last
  // opening has to fail because the text is used up, and the listing before it must not have used
  // it up.
  const auto plain_once = [&] {
    const Contents contents = list_contents("-");
    std::string reason;
    return contents.ok() && contents.kind == FileKind::plain &&
           contents.lists == Lists{std::nullopt} &&
           reads_as(std::nullopt, sample()) &&
           open_list("-", std::nullopt, reason) == nullptr && !reason.empty();
  };
  EXPECT_EQ(with_standard_input(zip, true, both_lists), 0) << "zip, pipe";
  EXPECT_EQ(with_standard_input(zip, false, both_lists), 0) << "zip, file";
  // The file holds four bytes of junk before the zip, and the descriptor starts behind them.
  // Reading from the file's beginning would find no zip signature there, so the read position has
  // to be respected.
  EXPECT_EQ(with_standard_input("junk" + zip, false, both_lists, 4), 0)
      << "zip, file read from an offset";
  EXPECT_EQ(with_standard_input(sample(), true, plain_once), 0) << "pipe";
  EXPECT_EQ(with_standard_input(sample(), false, plain_once), 0) << "file";
  // Half a zip has lost its central directory. This is a failure in reading and not in opening,
  // since standard input itself was there.
  EXPECT_EQ(with_standard_input(zip.substr(0, zip.size() / 2), true,
                                [] {
                                  return list_contents("-").failure ==
                                         ListFailure::cannot_read;
                                }),
            0)
      << "zip cut short, pipe";
}

// For files that are no archives the two openers must be interchangeable, byte for byte. The rows
// include a file with nothing in it, one that starts with byte 26, and a plain text named like a
// zip with PK inside its first line, which has to stay plain.
TEST(ArchiveOpener, OpensAPlainFileAsTheFileOpenerDoes) {
  struct Row {
    std::string name;
    std::string bytes;
  };
  const std::vector<Row> rows = {
      {"sample.nl", sample()},
      {"empty.nl", ""},
      {"eot.nl", "\x1a"},
      {"eot-then-text.nl", "\x1a" + sample()},
      {"short.nl", ",1,a,b,c,1-2-3,9600\n"},
      {"looks-like.zip", ",1,PK,b,c,1-2-3,9600\n"},
  };
  for (const Row& row : rows) {
    const std::string path = write_file(row.name, row.bytes);
    FileOpener files;
    ArchiveOpener archives;
    const std::unique_ptr<ByteSource> expected = files.open(path.c_str());
    const std::unique_ptr<ByteSource> got = archives.open(path.c_str());
    ASSERT_TRUE(expected && got) << row.name;
    // Both sources are opened once per row and read by both rounds. Texts over 1,000 bytes skip
    // the round of single bytes; for shorter ones that round empties the sources, and the second
    // round compares them at their end.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{65536}}) {
      if (chunk == 1 && row.bytes.size() > 1000) {
        continue;
      }
      EXPECT_EQ(read_all(*got, chunk).bytes, read_all(*expected, chunk).bytes)
          << row.name;
    }
  }
  // A file named "-" is "./-" to the classic run: "-" is standard input.
  const fs::path here = fs::current_path();
  // The name must be relative for this case, so the folder is changed for the whole process. It is
  // set back right after the opening and before the assertion, so that a failure here does not
  // leave later tests in another folder.
  fs::current_path(scratch());
  write_file("-", "a file named -\n");
  const std::unique_ptr<ByteSource> dash = ArchiveOpener().open("./-");
  fs::current_path(here);
  ASSERT_TRUE(dash);
  EXPECT_EQ(read_all(*dash).bytes, "a file named -\n");
}

// The classic run names no member, so the opener has to choose: the first nodelist, or the sole
// file, or nothing, with a reason. A damaged archive differs from one without a list: it opens,
// and the failure shows when it is read.
TEST(ArchiveOpener, OpensAnArchiveAsItsFirstNodelistOrNotAtAll) {
  const std::string day_50 = sample().substr(0, 5000);
  write_archive(
      "first.zip", kZip,
      {{"README", "hi"}, {"FSXNET.050", day_50}, {"NODELIST.362", sample()}});
  write_archive("sole.tar", kTar, {folder("x/"), {"x/nodes.txt", day_50}});
  write_archive("none.zip", kZip, {{"README", "hi"}, {"nodes.txt", day_50}});
  const std::string cut =
      write_archive("cut.tar", kTar,
                    {{"README", std::string(20000, 'r')}, {"NODELIST.1", ""}});
  // The cut at 5,000 falls inside README's 20,000 bytes, before the header of the list is reached.
  // The opener cannot know whether a list follows, so the row expects a source that gives no text
  // and then -1.
  cut_to(cut, 5000);
  struct Row {
    std::string name;
    bool opens;
    // Holds the text when the row opens, and the opener's reason when it does not.
    std::string text_or_reason;
    long end = 0;
  };
  const std::vector<Row> rows = {
      {"first.zip", true, day_50},
      {"sole.tar", true, day_50},
      {"none.zip", false, "no nodelist in the archive"},
      {"cut.tar", true, "", -1},
      {"missing.zip", false, "No such file or directory"},
  };
  for (const Row& row : rows) {
    ArchiveOpener archives;
    const std::unique_ptr<ByteSource> source =
        archives.open((scratch() / row.name).c_str());
    ASSERT_EQ(source != nullptr, row.opens) << row.name;
    if (!row.opens) {
      // The reason is asked of the opener, as there is no source to ask. Each row makes its own
      // opener, so no reason is left over from the row before.
      EXPECT_EQ(archives.failure_reason(), row.text_or_reason) << row.name;
      continue;
    }
    const Reading reading = read_all(*source);
    EXPECT_EQ(reading.end, row.end) << row.name << ": " << reading.reason;
    EXPECT_TRUE(reading.bytes == row.text_or_reason) << row.name;
  }
}

TEST(FileSource, TellsWhyReadingFailed) {
  // Reading this process's memory from address 0 fails on Linux.
  const std::unique_ptr<ByteSource> source =
      FileOpener().open("/proc/self/mem");
  if (!source) {
    GTEST_SKIP() << "no /proc/self/mem here";
  }
  char byte = 0;
  ASSERT_EQ(source->read(&byte, 1), -1);
  // The system's own words for the error reach the caller. A source in memory has no such error
  // and answers with the general words checked next.
  EXPECT_EQ(source->failure_reason(), "Input/output error");
  EXPECT_EQ(MemorySource("", 0).failure_reason(), "read error");
}

// Who closes the descriptor is settled by the second argument. The pipe shows both halves of the
// rule: reading works the same either way, and only the state of the descriptor afterwards
// differs.
TEST(FileSource, ClosesADescriptorOnlyWhenToldTo) {
  for (const bool close_when_done : {true, false}) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Three bytes fit into the pipe without a reader, so this does not wait. Closing the writing
    // end afterwards gives the source an end to find.
    ASSERT_EQ(::write(ends[1], "abc", 3), 3);
    ::close(ends[1]);
    {
      // The inner block destroys the source before the descriptor is looked at, for that is when
      // the closing is due.
      const std::unique_ptr<ByteSource> source =
          open_descriptor(ends[0], close_when_done);
      ASSERT_NE(source, nullptr);
      const Reading reading = read_all(*source);
      EXPECT_EQ(reading.bytes, "abc") << close_when_done;
      EXPECT_EQ(reading.end, 0) << close_when_done;
    }
    // Asking for the flags of a descriptor changes nothing and gives -1 once it is closed. If it
    // is still open it belongs to the test, which closes it below.
    const bool still_open = ::fcntl(ends[0], F_GETFD) != -1;
    EXPECT_EQ(still_open, !close_when_done) << close_when_done;
    if (still_open) {
      ::close(ends[0]);
    }
  }
}

// A text up to its first byte 26, as every reader takes it.
std::string up_to_end_mark(const std::string& text) {
  // The mark itself is kept: "ab", byte 26, "cd" becomes "ab" and byte 26. A text without a mark
  // comes back whole. Tests apply this where a source may stop at the mark while the expected text
  // goes on.
  const std::size_t mark = text.find('\x1a');
  return mark == std::string::npos ? text : text.substr(0, mark + 1);
}

// A day's list made from the sample: its first line names the day.
std::string list_of_day(int day) {
  // Only the first line differs from day to day, which is enough to notice when one member's text
  // is given for another's. The rest, with the sample's closing byte 26, is the same.
  const std::string rest = sample().substr(sample().find('\n') + 1);
  return ";A FidoNet Nodelist for day " + std::to_string(day) + "\r\n" + rest;
}

// Listing has to keep the texts it unpacked on the way. To prove it, the archive is overwritten
// after listing, so a text that still comes out can only come from what was kept.
TEST(ListContents, AnArchiveIsUnpackedOnceForItsListsAndTheirTexts) {
  // Compressed tars and solid archives keep every list; an archive walked by
  // seeking keeps those past its first few dozen.
  std::vector<Entry> three;
  for (const int day : {1, 8, 15}) {
    // The zeros pad the day to three digits: day 1 gives NODELIST.001 and day 15 NODELIST.015.
    three.emplace_back(
        "NODELIST." + std::string(day < 10 ? "00" : "0") + std::to_string(day),
        list_of_day(day));
  }
  std::vector<Entry> seventy;
  for (int day = 1; day <= 70; ++day) {
    char name[16];
    std::snprintf(name, sizeof name, "NODELIST.%03d", day);
    // Every seventh day holds a full list and the others one byte, which keeps seventy members
    // small. Of the last six, day 70 is a full one, so both sizes are met among the kept texts.
    seventy.emplace_back(name, day % 7 == 0 ? list_of_day(day) : "x");
  }
  struct Row {
    std::string name;
    lists::Setup setup;
    std::vector<Entry> entries;
    // An index into the entries. With 64 of 70, the members at 64 to 69 are kept, which are days
    // 65 to 70; with 0 all of them are.
    std::size_t first_kept;  // the entries from here on are kept
  };
  const std::vector<Row> rows = {
      {"three.tgz", kTarGz, three, 0},
      {"three.7z", kSevenZip, three, 0},
      {"seventy.zip", kZip, seventy, 64},
      {"seventy.tar", kTar, seventy, 64},
  };
  for (const Row& row : rows) {
    const std::string path = write_archive(row.name, row.setup, row.entries);
    const Contents contents = list_contents(path);
    ASSERT_TRUE(contents.ok()) << row.name << ": " << contents.reason;
    // Every list is named, kept or not, so the number of names says nothing about how many texts
    // are held.
    ASSERT_EQ(contents.lists.size(), row.entries.size()) << row.name;
    ASSERT_NE(contents.texts, nullptr) << row.name;
    // The archive is gone: what is read now comes from the one pass.
    write_file(row.name, "gone");
    for (std::size_t i = 0; i < row.entries.size(); ++i) {
      const Entry& entry = row.entries[i];
      std::string reason;
      const std::unique_ptr<ByteSource> kept =
          contents.texts->open(entry.name, reason);
      // Both directions are checked: a text missing from the kept ones would cost another pass,
      // and a text kept beyond the rule would cost memory.
      EXPECT_EQ(kept != nullptr, i >= row.first_kept)
          << row.name << " " << entry.name << ": " << reason;
      if (!kept) {
        continue;
      }
      // A new source is opened for each chunk size, so the same kept text must be readable more
      // than once, in single bytes and in pieces of 70,000.
      for (const std::size_t chunk : {std::size_t{1}, std::size_t{70000}}) {
        const std::unique_ptr<ByteSource> source =
            open_listed(contents, path, entry.name, reason);
        ASSERT_NE(source, nullptr) << row.name << " " << entry.name;
        const Reading reading = read_all(*source, chunk);
        EXPECT_EQ(reading.end, 0) << row.name << " " << entry.name;
        EXPECT_TRUE(reading.bytes == up_to_end_mark(entry.data))
            << row.name << " " << entry.name;
      }
    }
  }
}

TEST(ListContents, AKeptListReadsAsOpeningItFromTheArchiveDoes) {
  // Damage in one list's data fails that list alone, kept or read from the
  // archive; the lists after it are read on a fresh pass.
  std::vector<Entry> entries;
  for (int day = 1; day <= 70; ++day) {
    char name[16];
    std::snprintf(name, sizeof name, "NODELIST.%03d", day);
    entries.emplace_back(name, list_of_day(day));
  }
  const std::vector<Entry> few(entries.begin(), entries.begin() + 3);
  // A name met again past the lists walked to: opening the name opens its
  // first member.
  std::vector<Entry> twice = entries;
  // This is entry 70, among the late ones that are kept, while its namesake is entry 0. Handing
  // out the kept text by name alone would give day 366 where the archive gives day 1.
  twice.emplace_back("NODELIST.001", list_of_day(366));
  struct Row {
    std::string name;
    lists::Setup setup;
    std::vector<Entry> entries;
    std::string damaged;  // the member whose data gets a changed byte
  };
  // As with the stored zip, the list's text can be found in the file and changed there; compressed
  // data would hide it.
  const lists::Setup stored_seven_zip = [](archive* a) {
    archive_write_set_format_7zip(a);
    archive_write_set_options(a, "7zip:compression=store");
  };
  const std::vector<Row> rows = {
      {"damaged.7z", stored_seven_zip, few, "NODELIST.002"},
      {"damaged.zip", kStoredZip, entries, "NODELIST.066"},
      {"damaged-first.zip", kStoredZip, entries, "NODELIST.001"},
      {"whole.tgz", kTarGz, few, ""},
      {"twice.zip", kZip, twice, ""},
      {"twice.tgz", kTarGz, twice, ""},
  };
  for (const Row& row : rows) {
    const std::string path = write_archive(row.name, row.setup, row.entries);
    if (!row.damaged.empty()) {
      const std::string bytes = read_file(path);
      const auto member =
          std::find_if(row.entries.begin(), row.entries.end(),
                       [&](const Entry& e) { return e.name == row.damaged; });
      // The search works because the data is stored and its first line names the day, so no
      // earlier member matches. The changed byte lies 5,000 bytes further on, inside that member's
      // data, where it leaves the headers alone.
      const std::size_t at = bytes.find(member->data);
      ASSERT_NE(at, std::string::npos) << row.name;
      flip_byte(path, static_cast<long>(at + 5000));
    }
    const Contents contents = list_contents(path);
    ASSERT_TRUE(contents.ok()) << row.name << ": " << contents.reason;
    ASSERT_EQ(contents.lists.size(), row.entries.size()) << row.name;
    // The list read by walking the archive is the standard, not entry.data. In the rows with a
    // name met twice, both turns of the loop must give the first member's text, which differs from
    // the second entry's data.
    for (const Entry& entry : row.entries) {
      std::string reason;
      const std::unique_ptr<ByteSource> walked =
          open_list(path, entry.name, reason);
      const std::unique_ptr<ByteSource> listed =
          open_listed(contents, path, entry.name, reason);
      ASSERT_TRUE(walked && listed) << row.name << " " << entry.name;
      const Reading from_archive = read_all(*walked);
      const Reading from_pass = read_all(*listed);
      // An empty name for the damaged member matches no entry, so rows without damage expect 0
      // throughout.
      const long expected_end = entry.name == row.damaged ? -1 : 0;
      EXPECT_EQ(from_archive.end, expected_end)
          << row.name << " " << entry.name;
      EXPECT_EQ(from_pass.end, expected_end) << row.name << " " << entry.name;
      // Even the words of the failure must match, so a user cannot tell which way the list was
      // read.
      EXPECT_EQ(from_pass.reason, from_archive.reason)
          << row.name << " " << entry.name;
      if (expected_end == 0) {
        // The kept text may end at its byte 26, while reading from the archive may go on behind
        // it, so the latter is cut at the mark before comparing. The text of a damaged list is not
        // compared.
        EXPECT_TRUE(from_pass.bytes == up_to_end_mark(from_archive.bytes))
            << row.name << " " << entry.name;
      }
    }
  }
}

// A diff can be named like a list by its three digits, so its content decides. It is passed over
// when another list is there, wherever the two stand, and is opened when the archive has no other.
TEST(OpenList, AnArchivesListIsNeverTheWeeklyDiffBesideIt) {
  // A diff's first line is the older list's first line; its second, a
  // command.
  const std::string list = sample();
  const std::string diff =
      sample().substr(0, sample().find('\n') + 1) + "D20\r\nA1\r\n;A new\r\n";
  // Begins like a command, D20, but words follow the number. It is therefore taken as a list and,
  // standing first, wins over NODELIST.362.
  const std::string not_a_diff = ";A odd list\r\nD20 is no command here\r\n";
  struct Row {
    std::string name;
    std::vector<Entry> entries;
    std::string chosen;  // the text opened
  };
  const std::vector<Row> rows = {
      {"diff-first", {{"NODEDIFF.003", diff}, {"NODELIST.362", list}}, list},
      {"list-first", {{"NODELIST.362", list}, {"NODEDIFF.003", diff}}, list},
      {"diffs-then-list",
       {{"NODEDIFF.003", diff}, {"NODEDIFF.010", diff}, {"NODELIST.010", list}},
       list},
      {"in-folders",
       {folder("d/"), {"d/NODEDIFF.003", diff}, {"l/NODELIST.362", list}},
       list},
      {"diff-alone", {{"NODEDIFF.003", diff}}, diff},
      {"diff-and-readme", {{"NODEDIFF.003", diff}, {"README", "hi"}}, diff},
      {"no-command",
       {{"NODELIST.001", not_a_diff}, {"NODELIST.362", list}},
       not_a_diff},
  };
  const std::vector<std::pair<std::string, lists::Setup>> formats = {
      {".zip", kZip}, {".tgz", kTarGz}, {".7z", kSevenZip}};
  // Seven rows in three formats make 21 archives. Each is opened by the classic opener and by the
  // batch's call without a name, and both must choose the same member.
  for (const auto& [extension, setup] : formats) {
    for (const Row& row : rows) {
      const std::string tag = row.name + extension;
      const std::string path = write_archive(tag, setup, row.entries);
      ArchiveOpener archives;
      const std::unique_ptr<ByteSource> classic = archives.open(path.c_str());
      ASSERT_NE(classic, nullptr) << tag << ": " << archives.failure_reason();
      const Reading classic_reading = read_all(*classic);
      EXPECT_EQ(classic_reading.end, 0) << tag;
      // The texts are compared up to the end mark, since what stands behind it is no part of a
      // list and a source may leave it out.
      EXPECT_TRUE(up_to_end_mark(classic_reading.bytes) ==
                  up_to_end_mark(row.chosen))
          << tag;
      std::string reason;
      const std::unique_ptr<ByteSource> batch =
          open_list(path, std::nullopt, reason);
      ASSERT_NE(batch, nullptr) << tag << ": " << reason;
      const Reading batch_reading = read_all(*batch, 100);
      EXPECT_EQ(batch_reading.end, 0) << tag;
      EXPECT_TRUE(up_to_end_mark(batch_reading.bytes) ==
                  up_to_end_mark(row.chosen))
          << tag;
    }
  }
}

// The choice of a member and the applier of diffs each have their own test for a diff. The table
// holds both to the same answers, as a disagreement would have one open a file as a list that the
// other takes for a diff.
TEST(WeeklyDiff, TheMemberChoiceTellsADiffAsItsApplierDoes) {
  struct Row {
    std::string head;
    bool diff;
  };
  // A diff needs a first line that starts with ;A and a second that is one command letter with a
  // number of up to nine digits and nothing after it. Carriage returns do not count, and byte 26
  // ends the text: D2 before it is a complete command, but a mark in the first line leaves no
  // second. That literal is split in two because \x1a0 would be read as a single escape.
  const std::vector<Row> rows = {
      {";A FidoNet Nodelist for Friday\r\nD20\r\n", true},
      {";A FidoNet\nA1\n;A new\n", true},
      {";A FidoNet\r\r\nC123456789\r\n", true},
      {";A FidoNet\r\nC1234567890\r\n", false},
      {";A FidoNet\r\nD\r\n", false},
      {";A FidoNet\r\nd20\r\n", false},
      {";A FidoNet\r\nD20 \r\n", false},
      {";A FidoNet\r\n;A second comment\r\n", false},
      {";A FidoNet\r\nD20", true},
      {";A FidoNet\r\nD2\x1a"
       "0\r\n",
       true},
      {";A FidoNet\x1a\r\nD20\r\n", false},
      {";A FidoNet", false},
      {";S FidoNet\r\nD20\r\n", false},
      {"Zone,1,North_America,Somewhere,Nobody,-Unpublished-,300\r\nD1\r\n",
       false},
      {"", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(looks_like_weekly_diff(row.head), row.diff) << row.head;
    EXPECT_EQ(is_nodediff(row.head), row.diff) << row.head;
  }
}

// Three functions answer whether an input can be read a second time: by path, by path with the
// dash understood, and by a stat result. A source answers too, by offering reads at offsets or
// not. All are held to one column so that they cannot drift apart.
TEST(ReadsOnce, EveryKindOfInputIsToldOneWay) {
  const fs::path regular = write_file("regular", "text");
  const fs::path fifo = scratch() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Kept open for writing, so that opening it to read does not wait.
  const int fifo_writer = ::open(fifo.c_str(), O_RDWR);
  ASSERT_GE(fifo_writer, 0);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  int sockets[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  const int regular_fd = ::open(regular.c_str(), O_RDONLY);
  ASSERT_GE(regular_fd, 0);
  // Pipes and sockets have no name in a folder, but Linux gives every open descriptor a path here.
  // The functions under test can thus be given them like files.
  const auto fd_path = [](int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
  };
  // Standard input, redirected from the regular file and then from the
  // pipe, as a shell would.
  const int saved_input = ::dup(STDIN_FILENO);
  struct Row {
    std::string tag;
    std::string path;
    // The rows with a descriptor stand last, because nothing sets standard input back between
    // rows. It is restored after the loop.
    int standard_input;  // what fd 0 is made for the row, or -1
    bool reads_once;
  };
  const std::vector<Row> rows = {
      {"regular file", regular.string(), -1, false},
      {"directory", scratch().string(), -1, false},
      {"missing file", (scratch() / "missing").string(), -1, false},
      {"FIFO", fifo.string(), -1, true},
      {"pipe", fd_path(pipe_ends[0]), -1, true},
      {"socket", fd_path(sockets[0]), -1, true},
      {"character device", "/dev/null", -1, true},
      {"regular file by descriptor", fd_path(regular_fd), -1, false},
      {"/dev/stdin from a file", "/dev/stdin", regular_fd, false},
      {"/dev/stdin from a pipe", "/dev/stdin", pipe_ends[0], true},
  };
  for (const Row& row : rows) {
    if (row.standard_input >= 0) {
      ASSERT_EQ(::dup2(row.standard_input, STDIN_FILENO), STDIN_FILENO);
    }
    EXPECT_EQ(file_reads_once(row.path), row.reads_once) << row.tag;
    EXPECT_EQ(reads_once(row.path), row.reads_once) << row.tag;
    // A file source offers reading at offsets exactly where the file can
    // be read again.
    if (const std::unique_ptr<ByteSource> source =
            FileOpener().open(row.path.c_str())) {
      // Rows whose path cannot be opened have no source and skip this check. The other functions
      // are still asked about the path itself.
      EXPECT_EQ(source->positional() == nullptr, row.reads_once) << row.tag;
    }
    struct stat status {};
    // A missing file has no status to judge, so is_read_once is not asked about it; by path it
    // counts as not read once.
    if (::stat(row.path.c_str(), &status) == 0) {
      EXPECT_EQ(is_read_once(status), row.reads_once) << row.tag;
    }
  }
  // Later tests in this process need the standard input it started with, so it comes back before
  // the checks that follow.
  ASSERT_EQ(::dup2(saved_input, STDIN_FILENO), STDIN_FILENO);
  // Standard input by its dash is read once whatever it comes from.
  EXPECT_TRUE(reads_once("-"));
  // Only the bare dash means standard input. The path of a real file named "-" is judged like any
  // other file and can be read again.
  const fs::path dash = scratch() / "-";
  write_file("-", "a file named -");
  EXPECT_FALSE(file_reads_once(dash.string()));
  for (const int fd : {saved_input, regular_fd, fifo_writer, pipe_ends[0],
                       pipe_ends[1], sockets[0], sockets[1]}) {
    ::close(fd);
  }
}

// The bytes of an archive of `entries` in the format `setup` selects.
std::string archive_bytes(const std::string& name, const lists::Setup& setup,
                          const std::vector<Entry>& entries) {
  // Goes by way of a file in the scratch folder, which stays there under the given name. The bytes
  // can then serve as a member of another archive, which is how the nested ones are built from the
  // inside out.
  return read_file(write_archive(name, setup, entries));
}

// A list in an archive within an archive is named by the members on the way, joined by colons, as
// in NODELIST.Z03:NODELIST.003. The test builds weekly, yearly and outer archives and checks
// names, order, texts, the limit of depth and how far damage spreads.
TEST(NestedArchives, EachListIsNamedByItsPathInsideAndReadsAsItsText) {
  const std::string day_3 = list_of_day(3);
  const std::string day_10 = list_of_day(10);
  const std::string week_3 =
      archive_bytes("week3.zip", kZip, {{"NODELIST.003", day_3}});
  const std::string week_10 =
      archive_bytes("week10.zip", kZip, {{"NODELIST.010", day_10}});
  const std::string year = archive_bytes(
      "year.zip", kZip,
      {{"NODELIST.Z03", week_3}, {"README", "hi"}, {"NODELIST.Z10", week_10}});
  std::string bad_crc =
      archive_bytes("badcrc.zip", kStoredZip, {{"NODELIST.003", day_3}});
  // The stored zip shows the list's text, so the f of its first line can be made a capital. The
  // CRC recorded for the member no longer fits, while the zip can still be listed.
  bad_crc[bad_crc.find("for day 3")] = 'F';
  // An archive without a list in it. In the mixed row it must add no name and must not fail the
  // listing.
  const std::string pictures =
      archive_bytes("pictures.zip", kZip, {{"A.PNG", "\x89PNG"}, {"B", "b"}});
  const std::string deep =
      archive_bytes("outer.zip", kZip, {{"1997.zip", year}});
  const std::string gzip_of_zip = archive_bytes(
      "zip.gz", raw(archive_write_add_filter_gzip), {{"data", week_3}});
  const std::string gzip_of_list = archive_bytes(
      "list.gz", raw(archive_write_add_filter_gzip), {{"data", day_10}});

  struct Expected {
    std::string member;
    std::string text;  // empty: reading fails with `reason` in its words
    std::string reason;
  };
  struct Row {
    std::string name;
    lists::Setup setup;
    std::vector<Entry> entries;
    std::vector<Expected> lists;
  };
  // Archives are counted with the outermost as the first. In three.tgz the weekly zips are third
  // and are read; in four.tgz they are fourth, so each stands as one entry named by its own path,
  // and reading it fails with these words.
  const std::string too_deep = "more than 3 deep";
  const std::vector<Row> rows = {
      {"year.zip",
       kZip,
       {{"NODELIST.Z03", week_3}, {"README", "hi"}, {"NODELIST.Z10", week_10}},
       {{"NODELIST.Z03:NODELIST.003", day_3, ""},
        {"NODELIST.Z10:NODELIST.010", day_10, ""}}},
      // Three deep: a tgz of a yearly zip of weekly zips.
      {"three.tgz",
       kTarGz,
       {{"1997.zip", year}},
       {{"1997.zip:NODELIST.Z03:NODELIST.003", day_3, ""},
        {"1997.zip:NODELIST.Z10:NODELIST.010", day_10, ""}}},
      // Four deep: the weekly zips are not read, and say so.
      {"four.tgz",
       kTarGz,
       {{"outer.zip", deep}},
       {{"outer.zip:1997.zip:NODELIST.Z03", "", too_deep},
        {"outer.zip:1997.zip:NODELIST.Z10", "", too_deep}}},
      // The lists in the order of the members, named ones and those inside.
      {"mixed.tar",
       kTar,
       {{"NODELIST.010", day_10},
        {"NODELIST.Z03", week_3},
        {"PICS.ZIP", pictures},
        {"NODELIST.017.gz", gzip_of_list}},
       {{"NODELIST.010", day_10, ""},
        {"NODELIST.Z03:NODELIST.003", day_3, ""},
        {"NODELIST.017.gz", day_10, ""}}},
      // A compressed stream adds no name of its own.
      {"gzip-of-zip.tar",
       kTar,
       {{"W.GZ", gzip_of_zip}},
       {{"W.GZ:NODELIST.003", day_3, ""}}},
      // Damage inside an inner archive fails its list, and only it.
      {"damaged.zip",
       kZip,
       {{"BAD.ZIP", bad_crc},
        {"CUT.ZIP", week_10.substr(0, week_10.size() / 2)},
        {"NODELIST.Z10", week_10}},
       {{"BAD.ZIP:NODELIST.003", "", "CRC"},
        {"CUT.ZIP", "", ""},
        {"NODELIST.Z10:NODELIST.010", day_10, ""}}},
  };
  // The names are compared as a whole, order included. A damaged inner archive keeps its place, so
  // CUT.ZIP appears under its own name although nothing in it can be listed.
  for (const Row& row : rows) {
    const std::string path = write_archive(row.name, row.setup, row.entries);
    const Contents contents = list_contents(path);
    ASSERT_TRUE(contents.ok()) << row.name << ": " << contents.reason;
    Lists expected_names;
    for (const Expected& list : row.lists) {
      expected_names.emplace_back(list.member);
    }
    EXPECT_EQ(contents.lists, expected_names) << row.name;
    for (const Expected& list : row.lists) {
      // As the batch opens it, from what the one pass kept, and by walking
      // the archives to it afresh.
      for (const bool kept : {true, false}) {
        const std::string tag =
            row.name + " " + list.member + (kept ? " kept" : " walked");
        std::string reason;
        // Both ways must give a source even for a damaged or too deep entry, as the reason belongs
        // to the reading. The same expectations then hold for a text kept by the listing and for
        // one reached afresh.
        const std::unique_ptr<ByteSource> source =
            kept ? open_listed(contents, path, list.member, reason)
                 : open_list(path, list.member, reason);
        ASSERT_NE(source, nullptr) << tag << ": " << reason;
        const Reading reading = read_all(*source);
        if (list.text.empty()) {
          EXPECT_EQ(reading.end, -1) << tag;
          EXPECT_NE(reading.reason.find(list.reason), std::string::npos)
              << tag << ": " << reading.reason;
        } else {
          EXPECT_EQ(reading.end, 0) << tag << ": " << reading.reason;
          EXPECT_TRUE(reading.bytes == up_to_end_mark(list.text)) << tag;
        }
      }
    }
  }
  // An archive whose only file is an archive opens as that one's list, as
  // the classic run opens it.
  const std::string only = write_archive("only.zip", kZip, {{"W.ZIP", week_3}});
  // No name is asked for, and W.ZIP is the sole file of the outer archive, so the opener has to
  // look inside it and choose there as well.
  const std::unique_ptr<ByteSource> source = ArchiveOpener().open(only.c_str());
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(read_all(*source).bytes == up_to_end_mark(day_3));
}

// In a folder of mixed files the content has to tell which ones are worth reading. The same bytes
// are judged alike when compressed or inside an archive, and the names in the table give no hint.
TEST(NestedArchives, AFolderTellsTheFilesThatMayBeLists) {
  struct Row {
    std::string name;
    std::string bytes;
    bool seems_a_list;
  };
  const std::string week_3 =
      archive_bytes("w.zip", kZip, {{"NODELIST.003", list_of_day(3)}});
  // Commas alone do not make a list: name,1,2 is refused while ,12,Sys and Zone,1 pass. Blank
  // lines and spaces before a list are skipped, and a weekly diff counts. The PNG bytes carry the
  // s suffix because they hold zero bytes, at which a plain string literal would be cut.
  const std::vector<Row> rows = {
      {"list", sample(), true},
      {"blank-then-list", "\r\n\n  " + sample(), true},
      {"diff", ";A FidoNet Nodelist for day 10\r\nD2\r\n", true},
      {"entries", "Zone,1,North_America,x,y,-Unpublished-,300\r\n", true},
      {"plain-entry", ",12,Sys,Place,Op,1-555-1212,300\r\n", true},
      {"readme", "# vork\n\nA tool, 1, 2\n", false},
      {"csv", "name,1,2\n", false},
      {"empty", "", false},
      {"png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, false},
      {"week.zip", week_3, true},
      {"picture.zip", archive_bytes("p.zip", kZip, {{"A.PNG", "\x89PNG"}}),
       false},
      {"readme.gz",
       archive_bytes("r.gz", raw(archive_write_add_filter_gzip),
                     {{"data", "# read me\n"}}),
       false},
      {"list.gz",
       archive_bytes("l.gz", raw(archive_write_add_filter_gzip),
                     {{"data", sample()}}),
       true},
  };
  for (const Row& row : rows) {
    // Only the judgement is checked, not ok(), since an archive holding just a picture is a fair
    // answer of no and not an error in this table.
    const Contents contents = list_contents(write_file(row.name, row.bytes));
    EXPECT_EQ(contents.seems_a_list, row.seems_a_list) << row.name;
  }
}

}  // namespace
}  // namespace vork::lists
