#pragma once

// Lists for the tests that hold one way of reading to another: small ones
// made to hit every rule of the reader, the fuzzer's seeds, the sample, the
// real lists where they are, and generated ones.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nodelist_generator.h"

namespace vork::testing_support {

struct ListSample {
  std::string name;
  std::string bytes;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Small lists, each about one rule of the reader.
inline std::vector<ListSample> rule_lists() {
  using namespace std::string_literals;
  const std::string long_field(45, 'n');
  const std::string blanks(60, ' ');
  std::string many_fields = ",1,a,b,c,1-2-3";
  // Fields that count once each, so that a field taken past the thirtieth
  // changes the counts.
  for (int i = 6; i <= 35; ++i) {
    many_fields += i % 3 == 0 ? ",9600" : i % 3 == 1 ? ",MNP" : ",V42B";
  }
  return {
      {"empty", ""},
      {"one entry", ",1,a,b,c,1-2-3,9600,HST,V32B\n"},
      {"no line feed at the end", ",1,a,b,c,1-2-3,9600\n,2,a,b,c,4-5-6,2400"},
      {"carriage returns",
       ",1,a,b,c,1-2-3,9600,HST\r\n,2,a\rb,c,d,1-2\r-3,24\r00\r\r\n"
       "Zone,\r7\r\n,3,a,b,c,7-8-9,V32\r"},
      {"byte 26 ends the text",
       ",1,a,b,c,111,9600\n,2,a,b\x1a,c,222,2400\n,3,a,b,c,333,300\n"},
      {"byte 26 first", "\x1a,1,a,b,c,111,9600\n"},
      {"zero bytes",
       ",1,a,b,c,1\0-2-3,9600\n,2,a,\0b,c,5,300\n\0,3,a,b,c,6,1200\n"
       "Zo\0ne,4\n,4,a,b,c,1,2400,H\0ST\nZone,\0003\n,5,a,b,c,\0\n"s},
      {"long fields", ",1," + long_field + ",b,c," + long_field + ",9600," +
                          long_field + "\n,2,a,b,c," + long_field +
                          "x,9600\n,3,a,b,c," + long_field.substr(0, 38) +
                          "\n"},
      {"more than thirty fields",
       many_fields + "\n" + many_fields + ",V42B\n" + many_fields},
      {"figures",
       "Zone,2\nZone, +3x,a\nRegion,-5\nZONE,7,\nZones,1,a,b,c,9,300\n"
       "Zone ,4,a,b,c,d\nRegion,99999999999\nHost,\nHost," +
           blanks + "12,x\nhost,\t-0\nZone,1\nZone,1\nRegion,+\nHost,3"},
      {"keywords without commas", "Hub\nDown\nPvt,1,a,b,c,d\nHold\nPvt"},
      {"keywords and look-alikes",
       "Hubble,1,a,b,c,1-1,9600\nDowntown,2,a,b,c,1-2,2400\n"
       "Pvt,3,a,b,c,-Unpublished-,300\nHold,4,a,b,c,1-1,1200\n"
       "Region,5,a,b,c,1-5,4800\nhOsT,6,a,b,c,1-6,9600,hst,v32b,pep\n"},
      {"short lines", ",\n,\n\n\n,1\n,1,a\n,1,a,b,c\n,1,a,b,c,\n;\n \n\t,1\n"},
      {"numbers",
       ",1,a,b,c,-Unpublished-,9600\n,2,a,b,c,-UNPUBLISHED-,9600\n"
       ",3,a,b,c,-unpublished-x,2400\n,4,a,b,c,-Unpublished,300\n"
       ",5,a,b,c,-Unpublished,300\n,6,a,b,c,,1200\n,7,a,b,c\n"
       ",8,a,b,c,1-2-3\n,9,a,b,c,1-2-3,9600\n,10,a,b,c,1-2-3\n"
       ",11,a,b,c,1-2-3 ,9600\n,12,a,b,c,\xe9\xff,9600\n,13,a,b,c,\xe9\xff\n"},
      {"flags",
       ",1,a,b,c,1,300,1200,2400,4800,9600,3000,14400\n"
       ",2,a,b,c,2,9600,HST,HST,PEP,V32,V32B,V32b,v32B,V42,V42B,MNP,mnp\n"
       ",3,a,b,c,3,2400,V32,PEP\n,4,a,b,c,4,2400,V32B,PEP,HST\n"
       ",5,a,b,c,5,V32\n,6,a,b,c,6,HS\n,7,a,b,c,7,HST\n,8,a,b,c,8,H\n"},
      {"comments and blanks", ";A list\n;S\n\n ;x\n,1,a,b,c,9,9600\n;\n"},
      {"a line feed alone", "\n"},
      {"carriage returns alone", "\r\r\r"},
      {"duplicates",
       ",1,a,b,c,1-1,9600\n,2,a,b,c,1-2,2400\n,3,a,b,c,1-1,300\n"
       "Zone,2,a,b,c,1-2,300\n,4,a,b,c,1-3,1200\n,5,a,b,c,1-1,1200\n"
       ",6,a,b,c,1-3\n,7,a,b,c,1-3,9600"},
  };
}

// The engine fuzzer's small seeds and the sample that ships with the
// program. The seeds of real size are left to the generated lists' tests:
// these lists are read with slices of a byte.
inline std::vector<ListSample> seed_lists() {
  constexpr std::uintmax_t kLargestSeed = 16 * 1024;
  std::vector<ListSample> lists;
  for (const auto& entry :
       std::filesystem::directory_iterator(VORK_FUZZ_CORPUS)) {
    if (entry.file_size() > kLargestSeed) {
      continue;
    }
    lists.push_back(
        {"fuzz/" + entry.path().filename().string(), read_file(entry.path())});
  }
  lists.push_back({"sample.nodelist", read_file(VORK_SAMPLE_NODELIST)});
  return lists;
}

// The real lists, where they are.
inline std::vector<ListSample> real_lists() {
  std::vector<ListSample> lists;
  const std::filesystem::path folder(VORK_REAL_NODELISTS);
  for (const char* name : {"NODELIST.122", "nodelist.003", "nodelist.216",
                           "nodelist.txt", "tqwnet.233"}) {
    if (std::filesystem::exists(folder / name)) {
      lists.push_back({name, read_file(folder / name)});
    }
  }
  return lists;
}

// Generated lists of `entries` entries: shuffled and ascending numbers,
// many duplicates, and line ends of carriage return and line feed.
inline std::vector<ListSample> generated_lists(long long entries) {
  std::vector<ListSample> lists;
  const auto generate = [entries](bool ascending, unsigned dups,
                                  std::uint64_t seed) {
    vork_bench::GeneratorOptions options;
    options.entries = entries;
    options.ascending = ascending;
    options.dup_percent = dups;
    options.seed = seed;
    std::string text;
    vork_bench::generate_nodelist(options, text);
    return text;
  };
  lists.push_back({"generated", generate(false, 5, 3)});
  lists.push_back({"generated, ascending", generate(true, 0, 4)});
  lists.push_back({"generated, duplicates", generate(false, 60, 5)});
  std::string crlf;
  for (const char c : generate(false, 10, 6)) {
    if (c == '\n') {
      crlf += '\r';
    }
    crlf += c;
  }
  lists.push_back({"generated, CR LF", crlf});
  return lists;
}

// All of the above: the rule lists, the seeds, the real lists where they
// are, and generated lists of 3000 entries.
inline std::vector<ListSample> every_sample_list() {
  std::vector<ListSample> samples = rule_lists();
  for (auto more : {seed_lists(), real_lists(), generated_lists(3000)}) {
    samples.insert(samples.end(), more.begin(), more.end());
  }
  return samples;
}

}  // namespace vork::testing_support
