#include "records/writers.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "records/text_encoding.h"

namespace vork::lists {
namespace {

Record good_record(std::string file) {
  Record record;
  record.file = std::move(file);
  record.header = ListHeader{};
  record.header->network = "Fido\xe9Net";  // a byte above 127 in the list
  record.header->date = "1996-12-27";
  record.header->day = 362;
  record.header->crc_stated = 21696;
  record.header->crc_computed = 21696;
  Analysis& analysis = record.analysis;
  analysis.lines = 10;
  analysis.entries = 8;
  analysis.dup_numbers = 2;
  analysis.ctrs[k2400] = 3;
  analysis.ctrs[k9600] = 1;
  analysis.ctrs[kHst] = 2;
  analysis.census.speeds = {{"9600", 1}, {"2400", 3}, {"", 2}};
  analysis.census.flags = {{"CM", 4}, {"U\"Q", 1}, {"\xfc", 1}};
  analysis.census.zones = {{2, 1}, {10, 5}};
  return record;
}

TEST(TextEncoding, NamesAndListTextBecomeUtf8) {
  EXPECT_EQ(latin1_to_utf8("caf\xe9"), "caf\xc3\xa9");
  EXPECT_EQ(latin1_to_utf8("\xff\x7f"), "\xc3\xbf\x7f");
  const struct {
    const char* name;
    const char* shown;
  } rows[] = {
      {"plain.nl", "plain.nl"},
      {"caf\xc3\xa9.nl", "caf\xc3\xa9.nl"},
      {"bad\xe9.nl", "bad\xef\xbf\xbd.nl"},
      {"\xc3", "\xef\xbf\xbd"},                                  // cut short
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                  // overlong
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(name_to_utf8(row.name), row.shown) << row.name;
  }
}

TEST(TextEncoding, TheFirstCharacterHasItsLengthAndCode) {
  const struct {
    std::string_view text;
    std::size_t length;
    char32_t code;  // when the length is not 0
  } rows[] = {
      {"\t", 1, 0x09},
      {"A\xc3", 1, 0x41},
      {"\xc3\xa9x", 2, 0xE9},
      {"\xe2\x82\xac", 3, 0x20AC},
      {"\xef\xbf\xbf", 3, 0xFFFF},
      {"\xf4\x8f\xbf\xbf", 4, 0x10FFFF},
      {"\xf4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\xe0\x9f\xbf", 0, 0},      // overlong
      {"\xe2\x82", 0, 0},          // cut short
      {"\xe2\x28\xac", 0, 0},      // no continuation byte
      {"\x80", 0, 0},
  };
  for (const auto& row : rows) {
    const Utf8Character character = first_utf8_character(row.text);
    EXPECT_EQ(character.length, row.length) << row.text;
    if (row.length != 0) {
      EXPECT_EQ(character.code, row.code) << row.text;
    }
  }
}

TEST(JsonLine, HoldsEveryFieldAndEscapesText) {
  const std::string line = json_line(good_record("a\"b\\c\nd\x01.nl"));
  EXPECT_TRUE(line.starts_with(
      R"({"file":"a\"b\\c\nd\u0001.nl","member":null,"rebuilt_from":null,)"
      R"("status":"ok","header":{"network":"Fido)"
      "\xc3\xa9"
      R"(Net","date":"1996-12-27","day":362,"crc_stated":21696,)"
      R"("crc_computed":21696,"crc_ok":true},"lines":10,"entries":8,)"
      R"("counted":6,"duplicates":2,"total":4,"report":{"s300":0,)"))
      << line;
  EXPECT_NE(line.find(R"("percent":{"s300":0.00000,"s1200":0.00000,)"
                      R"("s2400":75.00000,"s4800":0.00000,"s9600":25.00000,)"
                      R"("s14400":0.00000,"hst":50.00000,)"),
            std::string::npos)
      << line;
  EXPECT_NE(line.find(R"("speeds":{"":2,"2400":3,"9600":1},)"
                      R"("flags":{"CM":4,"U\"Q":1,")"
                      "\xc3\xbc"
                      R"(":1},"zones":{"2":1,"10":5},)"
                      R"("census_truncated":false})"),
            std::string::npos)
      << line;
  EXPECT_TRUE(line.ends_with("}\n"));
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
}

TEST(JsonLine, SaysWhenTheCensusLeftTextsOut) {
  Record record = good_record("many-flags.nl");
  record.analysis.census.truncated = true;
  EXPECT_TRUE(json_line(record).ends_with(
      R"("zones":{"2":1,"10":5},"census_truncated":true})"
      "\n"));
  // The CSV has its columns as before: the census's own, no more.
  Record whole = good_record("many-flags.nl");
  EXPECT_EQ(csv_table(std::vector<Record>{record}),
            csv_table(std::vector<Record>{whole}));
}

TEST(JsonLine, AFailedListHasNoFigures) {
  Record record;
  record.file = "gone.nl";
  record.member = "NODELIST.001";
  record.status = ListStatus::read_failed;
  EXPECT_EQ(json_line(record),
            R"({"file":"gone.nl","member":"NODELIST.001","rebuilt_from":null,)"
            R"("status":"read_failed","header":null,"lines":null,)"
            R"("entries":null,"counted":null,"duplicates":null,"total":null,)"
            R"("report":null,"percent":null,"speeds":null,"flags":null,)"
            R"("zones":null,"census_truncated":null})"
            "\n");
}

TEST(CsvTable, HasOneColumnForEveryCensusKeyOfTheRun) {
  Record other = good_record("b.nl");
  other.header.reset();
  other.analysis.census = {};
  other.analysis.census.flags = {{"V34", 7}};
  other.analysis.census.zones = {{1, 7}};
  Record failed;
  failed.file = "c,\"d\".nl";
  failed.status = ListStatus::open_failed;
  const std::vector<Record> records = {good_record("a.nl"), other, failed};
  const std::string table = csv_table(records);

  const std::string header =
      "file,member,rebuilt_from,status,network,date,day,crc_stated,"
      "crc_computed,crc_ok,lines,entries,counted,duplicates,total,s300,s1200,"
      "s2400,s4800,s9600,s14400,hst,pep,v32,v32bis,v42,v42bis,mnp,old_usr_ds,"
      "new_usr_ds,only_v32,only_hst,v32_v32bis,v32_pep,only_pep,c_errors,"
      "zone_1,zone_2,zone_10,speed_,speed_2400,speed_9600,flag_CM,"
      "\"flag_U\"\"Q\",flag_V34,flag_\xc3\xbc\r\n";
  ASSERT_TRUE(table.starts_with(header)) << table;
  const std::string rows = table.substr(header.size());
  EXPECT_EQ(rows,
            "a.nl,,,ok,Fido\xc3\xa9Net,1996-12-27,362,21696,21696,true,10,8,"
            "6,2,4,0,0,3,0,1,0,2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,,1,5,2,3,1,4,1,,"
            "1\r\n"
            "b.nl,,,ok,,,,,,,10,8,6,2,4,0,0,3,0,1,0,2,0,0,0,0,0,0,0,0,0,0,0,0,"
            "0,0,7,,,,,,,,7,\r\n"
            "\"c,\"\"d\"\".nl\",,,open_failed" +
                std::string(42, ',') + "\r\n");
}

}  // namespace
}  // namespace vork::lists
