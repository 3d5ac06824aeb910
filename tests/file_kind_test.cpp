/*
 * Checks two decisions taken before a nodelist is read: what kind of file the first bytes show,
 * and whether the name of an archive member looks like a nodelist. Small builders make tar, ARC
 * and LHA headers with one part right or wrong. Tables then pair each input with its expected
 * answer, and near misses must fall back to plain text. That fallback matters because a nodelist
 * wrongly taken for an archive would not be read as text.
 */
#include "input/file_kind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/member_choice.h"

namespace vork::lists {
namespace {

using namespace std::string_literals;

// A tar header for `name` whose checksum adds up, or is off by one.
std::string tar_header(bool good_checksum) {
  // Fields not set below stay zero bytes, and they add nothing to the sum.
  std::string header(512, '\0');
  header.replace(0, 12, "NODELIST.123");
  header.replace(100, 8, "0000644\0"s);
  header.replace(124, 12, "00000000017\0"s);
  header[156] = '0';
  // The literal is in two parts because "\000" would be read as a single octal escape, giving one
  // zero byte in place of a zero byte and two digits.
  header.replace(257, 8,
                 "ustar\0"
                 "00"s);
  // The tar checksum is taken with its own field filled with blanks, so the blanks must go in
  // before the sum and the digits after it. Six octal digits are enough, since 512 bytes of 255
  // add up to 130,560, or 377000 in octal.
  header.replace(148, 8, std::string(8, ' '));
  unsigned sum = 0;
  for (const char c : header) {
    sum += static_cast<unsigned char>(c);
  }
  char field[8];
  std::snprintf(field, sizeof field, "%06o",
                good_checksum ? sum : sum + 1);  // six digits, NUL, blank
  // Replaces seven of the field's eight bytes, which leaves the last of the blanks in place.
  header.replace(148, 7, std::string(field, 6) + '\0');
  return header;
}

// An ARC member header: byte 26, the method, a 13-byte name field, then
// sizes, date, time and CRC.
std::string arc_header(char method, const std::string& name_field) {
  // name_field must bring all 13 bytes, its ending zero and any filler included, or the bytes
  // after it shift. "NODELIST.362" with its zero is exactly 13.
  return "\x1a"s + method + name_field + std::string(16, '\x01');
}

// An LHA level-2 header start with the method and level given.
std::string lha_header(const std::string& method, char level) {
  // The method must have five characters: 2 + 5 + 14 makes 21 bytes, so index 20, where the level
  // goes, is the last one so far.
  std::string header = "\x2e\x00"s + method + std::string(14, '\x01');
  header[20] = level;
  return header + std::string(20, 'x');
}

TEST(SniffKind, TellsEachKindByItsFirstBytesAndNeverTakesTextForOne) {
  // Begins with a comment line and an ordinary entry, as real lists do. It is used again below
  // with byte 26 in front.
  const std::string nodelist_head =
      ";A FidoNet Nodelist for Friday, December 28, 1990 -- Day number 362 "
      ": 12345\r\n;A\r\nZone,1,North_America,Saint_Louis,Ken_Kaplan,"
      "1-314-576-2743,9600,CM,XA,HST,V32B\r\n";
  struct Row {
    // Printed when a row fails, as the header bytes themselves would not be readable.
    const char* what;
    std::string head;
    FileKind kind;
  };
  // Literals with zero bytes inside carry the s suffix, since a plain literal would end at the
  // first zero. A tar header cut at 300 bytes still holds its "ustar" mark at 257 and counts as
  // tar, though its checksum cannot be worked out; a whole header with a wrong sum does not. Byte
  // 26 also ends a nodelist's text, so it means ARC only when a known method and a proper name
  // field follow. Before a nodelist the next byte is a semicolon, which is no method.
  const std::vector<Row> rows = {
      {"a nodelist", nodelist_head, FileKind::plain},
      {"nothing", "", FileKind::plain},
      {"zip local header", "PK\3\4\x14\0\0\0"s, FileKind::zip},
      {"empty zip", "PK\5\6"s + std::string(18, '\0'), FileKind::zip},
      {"zip signature cut short", "PK\3", FileKind::plain},
      {"a text starting PK", "PK,1,a,b", FileKind::plain},
      {"7z", "7z\xbc\xaf\x27\x1c\0\4"s, FileKind::seven_zip},
      {"rar 4", "Rar!\x1a\x07\x00\xcf"s, FileKind::rar4},
      {"rar 5", "Rar!\x1a\x07\x01\x00"s, FileKind::rar5},
      {"rar of another version", "Rar!\x1a\x07\x02\x00"s, FileKind::plain},
      {"lha -lh5-", lha_header("-lh5-", 2), FileKind::lha},
      {"lha -lz4-", lha_header("-lz4-", 0), FileKind::lha},
      {"lha directory", lha_header("-lhd-", 1), FileKind::lha},
      {"lha unknown method", lha_header("-lh9-", 2), FileKind::plain},
      {"lha level 4", lha_header("-lh5-", 4), FileKind::plain},
      {"text with -lh5- at 2", "; -lh5- is a method, 1-2-3\r\n",
       FileKind::plain},
      {"tar", tar_header(true), FileKind::tar},
      {"tar with a wrong checksum", tar_header(false), FileKind::plain},
      {"tar cut inside its header", tar_header(true).substr(0, 300),
       FileKind::tar},
      {"gzip", "\x1f\x8b\x08\0\0\0\0\0\0\3"s, FileKind::gzip},
      {"gzip with reserved flags", "\x1f\x8b\x08\x20\0\0\0\0\0\3"s,
       FileKind::plain},
      {"gzip of another method", "\x1f\x8b\x07\0\0\0\0\0\0\3"s,
       FileKind::plain},
      {"bzip2", "BZh91AY&SY\0"s, FileKind::bzip2},
      {"empty bzip2", "BZh9\x17\x72\x45\x38\x50\x90\0\0\0\0"s, FileKind::bzip2},
      {"bzip2 block size 0", "BZh01AY&SY\0"s, FileKind::plain},
      {"a text starting BZh9", "BZh9 is no nodelist\n", FileKind::plain},
      {"xz",
       "\xfd"
       "7zXZ\0\0\4"s,
       FileKind::xz},
      {"zstd", "\x28\xb5\x2f\xfd\x24\x00"s, FileKind::zstd},
      {"compress", "\x1f\x9d\x90"s, FileKind::compress},
      {"compress with 8-bit codes", "\x1f\x9d\x88"s, FileKind::plain},
      {"compress with 17-bit codes", "\x1f\x9d\x91"s, FileKind::plain},
      {"lzma", "\x5d\0\0\x80\0\xff\xff\xff\xff\xff\xff\xff\xff\0\x2a"s,
       FileKind::lzma},
      {"lzma of known size", "\x5d\0\0\x10\0\x3e\x44\0\0\0\0\0\0\0\x2a"s,
       FileKind::lzma},
      {"lzma with an odd dictionary",
       "\x5d\x01\0\x80\0\xff\xff\xff\xff\xff\xff\xff\xff\0\x2a"s,
       FileKind::plain},
      {"arc", arc_header('\x08', "NODELIST.362\0"s), FileKind::arc},
      {"arc, name of one letter", arc_header('\x02', "N\0garbage...."s),
       FileKind::arc},
      {"arc method 1", "\x1a\x01NODELIST.362\0"s + std::string(12, '\1'),
       FileKind::arc},
      {"byte 26 alone", "\x1a", FileKind::plain},
      {"arc end mark", "\x1a\0"s, FileKind::plain},
      {"byte 26 before a nodelist", "\x1a" + nodelist_head, FileKind::plain},
      {"arc method 10", arc_header('\x0a', "NODELIST.362\0"s), FileKind::plain},
      {"arc name with a blank", arc_header('\x08', "NODE LIST.36\0"s),
       FileKind::plain},
      {"arc name without its end", arc_header('\x08', "NODELIST.3621"s),
       FileKind::plain},
      {"arc name empty", arc_header('\x08', std::string(13, '\0')),
       FileKind::plain},
      {"arc header cut short", "\x1a\x08NODELIST.362\0\1\1"s, FileKind::plain},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(sniff_kind(row.head), row.kind) << row.what;
  }
}

// A tar file is an archive but not a compressed stream, so is_compressed_stream must refuse it
// just as it refuses plain text.
TEST(SniffKind, NamesEveryKind) {
  EXPECT_STREQ(kind_name(FileKind::plain), "plain text");
  EXPECT_STREQ(kind_name(FileKind::zip), "zip");
  EXPECT_STREQ(kind_name(FileKind::compress), "compress");
  EXPECT_TRUE(is_compressed_stream(FileKind::gzip));
  EXPECT_TRUE(is_compressed_stream(FileKind::lzma));
  EXPECT_FALSE(is_compressed_stream(FileKind::tar));
  EXPECT_FALSE(is_compressed_stream(FileKind::plain));
}

TEST(MemberName, NodelistsEndInADayNumber) {
  struct Row {
    const char* name;
    bool day_numbered;
  };
  // The name must end in a dot and exactly three digits from 001 to 366, the last being a leap
  // year's final day, so 000 and 367 fail. Something must stand before the dot, which rules out
  // ".123". A folder in front is allowed with either slash, but a name ending in a slash is
  // refused.
  const std::vector<Row> rows = {
      {"NODELIST.362", true},      {"FSXNET.050", true},
      {"nodelist.001", true},      {"lists/NODELIST.366", true},
      {"LISTS\\Z2.123", true},     {"NODELIST.367", false},
      {"NODELIST.000", false},     {"NODELIST.36", false},
      {"NODELIST.3620", false},    {"NODELIST.A62", false},
      {"NODELIST.TXT", false},     {".123", false},
      {"NODELIST.362/", false},    {"", false},
      {"NODELIST.123.txt", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(is_day_numbered(row.name), row.day_numbered) << row.name;
  }
  // Both kinds of slash separate folders, even mixed in one path, and a name with neither comes
  // back whole.
  EXPECT_EQ(base_name("a/b\\NODELIST.123"), "NODELIST.123");
  EXPECT_EQ(base_name("NODELIST.123"), "NODELIST.123");
}

}  // namespace
}  // namespace vork::lists
