// ARC archives made at test time by Debian's arc, read back byte for byte.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "input/archive_source.h"
#include "scratch_run.h"

namespace vork::lists {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

class ArcArchives : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { scratch_.emplace("vork-arc"); }
  static void TearDownTestSuite() { scratch_.reset(); }

  void SetUp() override {
    if (std::system("command -v arc >/dev/null") != 0) {
      GTEST_SKIP() << "arc is not installed";
    }
  }

  static const fs::path& folder() { return scratch_->path(); }
  static fs::path path(const std::string& name) { return folder() / name; }

  static void write(const std::string& name, const std::string& bytes) {
    testing::write_file(path(name), bytes);
  }

  // Runs arc with `options` (a, aq, as, ...) on the files, in the folder.
  static void arc(const std::string& options, const std::string& archive,
                  const std::vector<std::string>& files) {
    std::string command =
        "cd '" + folder().string() + "' && arc n" + options + " " + archive;
    for (const std::string& file : files) {
      command += " " + file;
    }
    command += " </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // The methods of an archive's members, from their headers.
  static std::set<int> methods(const std::string& archive) {
    const std::string bytes = read_file(path(archive));
    std::set<int> found;
    std::size_t at = 0;
    while (at + 29 <= bytes.size() && bytes[at] == 26 && bytes[at + 1] != 0) {
      const int method = static_cast<unsigned char>(bytes[at + 1]);
      found.insert(method);
      std::uint32_t packed = 0;
      for (int i = 3; i >= 0; --i) {
        packed =
            (packed << 8) | static_cast<unsigned char>(
                                bytes[at + 15 + static_cast<std::size_t>(i)]);
      }
      at += (method == 1 ? 25 : 29) + packed;
    }
    return found;
  }

  static std::string unpacked(const std::string& archive,
                              const std::string& member) {
    std::string reason;
    const std::unique_ptr<ByteSource> source =
        open_list(path(archive).string(), member, reason);
    if (!source) {
      return "(cannot be opened: " + reason + ")";
    }
    std::string text;
    char buffer[4096];
    long got = 0;
    while ((got = source->read(buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return got == 0 ? text
                    : "(cannot be read: " + source->failure_reason() + ")";
  }

  static std::optional<testing::ScratchFolder> scratch_;
};

std::optional<testing::ScratchFolder> ArcArchives::scratch_;

// The early crunched methods (5 to 7) no program at hand writes. This
// encoder is made from the same account of the format as the reader, so it
// shows that the two ends agree and that a full table, strings the reader
// does not know yet and odd code counts unpack right; not that ARC 4 wrote
// the same.
class OldCrunch {
 public:
  explicit OldCrunch(bool product_hash) : product_hash_(product_hash) {
    for (unsigned c = 0; c < 256; ++c) {
      add(kNone, c);
    }
  }

  std::string pack(const std::string& text) {
    std::vector<unsigned> codes;
    if (!text.empty()) {
      unsigned string = find(kNone, static_cast<unsigned char>(text[0]));
      for (std::size_t i = 1; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const unsigned longer = find(string, c);
        if (longer != kMissing) {
          string = longer;
          continue;
        }
        codes.push_back(string);
        if (entries_ < 4096) {
          add(string, c);
        }
        string = find(kNone, c);
      }
      codes.push_back(string);
    }
    std::string packed;
    for (std::size_t i = 0; i < codes.size(); i += 2) {
      packed += static_cast<char>(codes[i] >> 4);
      const unsigned second = i + 1 < codes.size() ? codes[i + 1] : 0;
      packed += static_cast<char>(((codes[i] & 0xf) << 4) | (second >> 8));
      if (i + 1 < codes.size()) {
        packed += static_cast<char>(second & 0xff);
      }
    }
    return packed;
  }

 private:
  static constexpr unsigned kNone = 0xffff;
  static constexpr unsigned kMissing = 0x10000;
  struct Entry {
    bool used = false;
    unsigned next = 0;
    unsigned predecessor = 0;
    unsigned follower = 0;
  };

  unsigned hash(unsigned predecessor, unsigned follower) const {
    const unsigned sum = (predecessor + follower) & 0xffff;
    if (product_hash_) {
      return (sum * 15073) & 0xfff;
    }
    const std::uint32_t key = sum | 0x800;
    return ((key * key) >> 6) & 0xfff;
  }

  unsigned find(unsigned predecessor, unsigned follower) const {
    for (unsigned place = hash(predecessor, follower);;
         place = table_[place].next) {
      if (table_[place].used && table_[place].predecessor == predecessor &&
          table_[place].follower == follower) {
        return place;
      }
      if (table_[place].next == 0) {
        return kMissing;
      }
    }
  }

  void add(unsigned predecessor, unsigned follower) {
    unsigned place = hash(predecessor, follower);
    if (table_[place].used) {
      while (table_[place].next != 0) {
        place = table_[place].next;
      }
      unsigned free = (place + 101) & 0xfff;
      while (table_[free].used) {
        free = (free + 1) & 0xfff;
      }
      table_[place].next = free;
      place = free;
    }
    table_[place] = {true, 0, predecessor, follower};
    ++entries_;
  }

  bool product_hash_;
  std::array<Entry, 4096> table_{};
  unsigned entries_ = 0;
};

// Runs of three or more of a byte as the byte, 0x90 and the count; 0x90
// itself as 0x90 and a zero.
std::string pack_runs(const std::string& text) {
  std::string packed;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    std::size_t run = 1;
    while (i + run < text.size() && text[i + run] == c && run < 255) {
      ++run;
    }
    if (c == '\x90') {
      packed += "\x90";
      packed += '\0';
      ++i;
    } else if (run >= 3) {
      packed += c;
      packed += '\x90';
      packed += static_cast<char>(run);
      i += run;
    } else {
      packed += c;
      ++i;
    }
  }
  return packed;
}

std::uint16_t arc_crc(const std::string& bytes) {
  unsigned crc = 0;
  for (const char byte : bytes) {
    crc ^= static_cast<unsigned char>(byte);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xa001 : crc >> 1;
    }
  }
  return static_cast<std::uint16_t>(crc);
}

std::string little_endian(std::uint32_t value, int width) {
  std::string bytes;
  for (int i = 0; i < width; ++i) {
    bytes += static_cast<char>(value >> (8 * i));
  }
  return bytes;
}

std::string arc_member(int method, const std::string& name,
                       const std::string& packed, const std::string& text) {
  std::string header = "\x1a";
  header += static_cast<char>(method);
  header += name + std::string(13 - name.size(), '\0');
  header += little_endian(static_cast<std::uint32_t>(packed.size()), 4);
  header += little_endian(0x1596, 2) + little_endian(0, 2);  // 22 Dec 1990
  header += little_endian(arc_crc(text), 2);
  header += little_endian(static_cast<std::uint32_t>(text.size()), 4);
  return header + packed;
}

TEST_F(ArcArchives, UnpacksEveryMethodArcWrites) {
  const std::string sample = read_file(VORK_SAMPLE_NODELIST);
  std::mt19937 random(1990);
  // Letters of skewed frequency in no order: Huffman codes beat LZW here.
  const std::string letters = "eeeeeeeetttttaaaooiinnssh\n";
  std::string skewed;
  for (int i = 0; i < 6000; ++i) {
    skewed += letters[random() % letters.size()];
  }
  // Runs of every length around the counts' limit, of 0x90 (the run mark)
  // too.
  std::string runs;
  for (int length : {1, 2, 3, 4, 254, 255, 256, 257, 600}) {
    runs += std::string(static_cast<std::size_t>(length), 'a') + "b";
    runs += std::string(static_cast<std::size_t>(length), '\x90') + "c";
  }
  // Long runs of ever other bytes: runs alone pack them best. No byte 26,
  // which ends a list's text.
  std::string packable;
  for (int c = 0; c < 256; ++c) {
    if (c != 26) {
      packable += std::string(300, static_cast<char>(c));
    }
  }
  // Long enough for the LZW table to fill and be cleared again.
  std::string large;
  for (int i = 0; large.size() < 3'000'000; ++i) {
    large += ",";
    large += std::to_string(i * 7919 % 100003);
    large += ",Node_" + std::to_string(i) + ",Place,Sysop,1-555-" +
             std::to_string(i % 9973) + ",9600,HST,V32B\r\n";
  }
  const std::vector<std::pair<std::string, std::string>> files = {
      {"EMPTY.TXT", ""},
      {"ONE.TXT", "x"},
      {"RUNS.TXT", runs},
      {"PACK.TXT", packable},
      {"SHORT.TXT", std::string(68, 'a') + std::string(54, 'b') + "\n"},
      {"SKEW.TXT", skewed},
      {"LIST.NL", sample},
      {"LARGE.NL", large},
  };
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) {
    write(name, bytes);
    names.push_back(name);
  }
  struct Row {
    std::string options;
    std::string archive;
    std::set<int> methods;  // that the archive must hold
  };
  const std::vector<Row> rows = {
      {"a", "crunch.arc", {2, 3, 4, 8}},
      {"aq", "squash.arc", {9}},
      {"as", "store.arc", {2}},
  };
  for (const Row& row : rows) {
    arc(row.options, row.archive, names);
    const std::set<int> found = methods(row.archive);
    for (const int method : row.methods) {
      EXPECT_EQ(found.count(method), 1U)
          << row.archive << " lacks method " << method;
    }
    for (const auto& [name, bytes] : files) {
      EXPECT_TRUE(unpacked(row.archive, name) == bytes)
          << row.archive << " " << name << ": "
          << unpacked(row.archive, name).substr(0, 80);
    }
  }
}

TEST_F(ArcArchives, UnpacksTheEarlyCrunchedMethods) {
  const std::string sample = read_file(VORK_SAMPLE_NODELIST);
  // Varied enough to fill the 4096 strings many times over, with runs, a
  // string met again right after it was first made (aaa...), and 0x90.
  std::string text = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\x90\x90\x90xyz";
  for (int i = 0; text.size() < 200000; ++i) {
    text += ',';
    text += std::to_string(i * 7919 % 100003);
    text += ",Node_";
    text += std::to_string(i * 31 % 977);
    text += ",1-555-";
    text += std::to_string(i);
    text += ",9600,HST";
    text.append(static_cast<std::size_t>(i % 7), ' ');
    text += "\r\n";
  }
  struct Row {
    std::string what;
    int method;
    std::string text;
  };
  const std::vector<Row> rows = {
      {"method 5", 5, text},
      {"method 6", 6, text},
      {"method 7", 7, text},
      {"method 5, the sample", 5, sample.substr(0, sample.find('\x1a'))},
      {"method 7, an odd number of codes", 7, "ab"},
      {"method 7, one byte", 7, "a"},
      {"method 6, nothing", 6, ""},
  };
  for (const Row& row : rows) {
    const std::string runs = row.method == 5 ? row.text : pack_runs(row.text);
    const std::string packed = OldCrunch(row.method == 7).pack(runs);
    write("OLD.ARC", arc_member(row.method, "NODELIST.362", packed, row.text) +
                         "\x1a" + std::string(1, '\0'));
    EXPECT_TRUE(unpacked("OLD.ARC", "NODELIST.362") == row.text)
        << row.what << ": "
        << unpacked("OLD.ARC", "NODELIST.362").substr(0, 80);
    // And a flipped code is caught by the length or the CRC.
    std::string damaged = packed;
    if (damaged.size() > 10) {
      damaged[damaged.size() / 2] ^= 0x11;
      write("BAD.ARC",
            arc_member(row.method, "NODELIST.362", damaged, row.text) + "\x1a" +
                std::string(1, '\0'));
      EXPECT_EQ(unpacked("BAD.ARC", "NODELIST.362").rfind("(cannot be read", 0),
                0U)
          << row.what;
    }
  }
}

// Codes of `width` bits, lowest bit first, as the growing LZW methods
// (8 and 9) pack them.
std::string low_bits_first(const std::vector<unsigned>& codes, int width) {
  std::string packed;
  unsigned long long pending = 0;
  int count = 0;
  for (const unsigned code : codes) {
    pending |= static_cast<unsigned long long>(code) << count;
    count += width;
    while (count >= 8) {
      packed += static_cast<char>(pending & 0xff);
      pending >>= 8;
      count -= 8;
    }
  }
  if (count > 0) {
    packed += static_cast<char>(pending & 0xff);
  }
  return packed;
}

// Method 8's data: its largest code width, then the codes.
std::string crunched(int width, const std::string& codes) {
  return std::string(1, static_cast<char>(width)) + codes;
}

// Member data that names codes, strings or tree nodes the data has not
// made: each is damage, found before any of it is used.
TEST(DamagedArcData, NamesNothingOutsideItsTables) {
  const testing::ScratchFolder scratch("vork-arc-damage");
  const std::string text(256, 'A');
  const std::vector<unsigned> letters(256, 'A');
  // Width 9 fills the 512 strings with the 256 codes; then 10-bit codes
  // name strings past them.
  const std::string wide_codes =
      crunched(9, low_bits_first(letters, 9) + low_bits_first({512, 512}, 10));
  // Squashed: 'A', then a string two past the next one to be made.
  const std::string squashed_ahead = low_bits_first({'A', 259}, 9);
  // Early crunched: 'A' (its string is at 165), then code 1, which no
  // string has: the next one made goes to 3359.
  const std::string hashed_ahead = std::string("\x0a\x50\x01", 3);
  // Squeezed: one node whose child is node 1, past the tree.
  const std::string squeezed_past = std::string("\x01\x00\x01\x00\xfe\xfe", 6);
  struct Row {
    std::string what;
    int method;
    std::string packed;
    std::string reason;  // what the read fails with
  };
  const std::vector<Row> rows = {
      {"crunched, 9-bit codes, codes past the table", 8, wide_codes,
       "damaged ARC data (crunched with 9-bit codes)"},
      {"crunched, 13-bit codes", 8, crunched(13, low_bits_first(letters, 9)),
       "damaged ARC data (crunched with 13-bit codes)"},
      {"crunched, 16-bit codes", 8, crunched(16, low_bits_first(letters, 9)),
       "damaged ARC data (crunched with 16-bit codes)"},
      {"crunched, no width at all", 8, "", "damaged ARC data"},
      {"squashed, a string not made yet", 9, squashed_ahead,
       "damaged ARC data"},
      {"early crunched, a code no string has", 5, hashed_ahead,
       "damaged ARC data"},
      {"squeezed, a node past the tree", 4, squeezed_past, "damaged ARC data"},
  };
  for (const Row& row : rows) {
    const fs::path archive = scratch.path() / "DAMAGED.ARC";
    testing::write_file(
        archive, arc_member(row.method, "NODELIST.001", row.packed, text) +
                     "\x1a" + std::string(1, '\0'));
    std::string reason;
    const std::unique_ptr<ByteSource> source =
        open_list(archive.string(), "NODELIST.001", reason);
    ASSERT_TRUE(source) << row.what << ": " << reason;
    char buffer[4096];
    long got = 0;
    while ((got = source->read(buffer, sizeof buffer)) > 0) {
    }
    EXPECT_EQ(got, -1) << row.what;
    EXPECT_EQ(source->failure_reason(), row.reason) << row.what;
  }
}

}  // namespace
}  // namespace vork::lists
