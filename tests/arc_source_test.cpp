// ARC archives made at test time by Debian's arc, read back byte for byte.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "lists/archive_source.h"

namespace vork::lists {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class ArcArchives : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string name = (fs::temp_directory_path() / "vork-arc-XXXXXX").string();
    folder_ = ::mkdtemp(name.data());
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  void SetUp() override {
    if (std::system("command -v arc >/dev/null") != 0) {
      GTEST_SKIP() << "arc is not installed";
    }
  }

  static fs::path path(const std::string& name) { return folder_ / name; }

  static void write(const std::string& name, const std::string& bytes) {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }

  // Runs arc with `options` (a, aq, as, ...) on the files, in the folder.
  static void arc(const std::string& options, const std::string& archive,
                  const std::vector<std::string>& files) {
    std::string command =
        "cd '" + folder_.string() + "' && arc n" + options + " " + archive;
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

  static fs::path folder_;
};

fs::path ArcArchives::folder_;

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

}  // namespace
}  // namespace vork::lists
