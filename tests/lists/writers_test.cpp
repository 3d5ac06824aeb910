/*
 * Checks the text that the JSON, CSV and census writers make from a Record, along with the
 * conversions of text to UTF-8. good_record() builds one filled-in list whose figures come back in
 * the expected strings, so a change there means changing those too. The writer tests start from it
 * or from an empty Record with a failed status, and alter the fields in question. The JSON and CSV
 * forms give one line per list, while the census forms give one line per key, with keys trimmed
 * and merged first.
 */
#include "records/writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "records/census_rows.h"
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
  // The 8 entries less 2 duplicates make the 6 that the writers print as counted. Percentages are
  // shares of the printed total of 4: the 3 at 2400 give 75, the 1 at 9600 gives 25 and the 2 for
  // HST give 50.
  analysis.entries = 8;
  analysis.dup_numbers = 2;
  analysis.ctrs[k2400] = 3;
  analysis.ctrs[k9600] = 1;
  analysis.ctrs[kHst] = 2;
  // Texts as the entries wrote them: blanks around, numbers not in text
  // order.
  analysis.census.speeds = {
      {"9600", 1}, {"14400", 1}, {"2400", 2}, {" 2400", 1}, {"", 1}};
  // "CM" and "CM " end up as one key with a count of 4. The byte 0xfc is written as the two bytes
  // c3 bc.
  analysis.census.flags = {{"CM", 3}, {"CM ", 1}, {"U\"Q", 1}, {"\xfc", 1}};
  analysis.census.zones = {{2, 1}, {10, 5}};
  analysis.census.internet_entries = 2;
  PlaceCounts& places = record.places;
  // In the order zone, region, host, hub, pvt, hold, down, node. They add up to the 8 entries
  // above.
  places.keywords = {1, 2, 3, 0, 0, 0, 1, 1};
  places.distinct_zones = 1;
  places.distinct_regions = 2;
  places.distinct_nets = 3;
  places.largest_nets = {{2, 250, 4}, {2, 20, 3}};
  return record;
}

// List text is read as Latin-1, so a byte above 127 turns into two: e9 becomes c3 a9. File names
// may already be UTF-8, and valid characters in them stay as they are. Each byte that is not part
// of a valid character becomes U+FFFD (ef bf bd), so the three bytes of a surrogate give three of
// them.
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

// Only the start of the text matters: "A\xc3" gives length 1 despite the broken byte behind it.
// Length 0 stands for no valid character, and `code` is then left unchecked.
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
  // The pieces with \xc3\xa9 are ordinary literals set between raw ones, since a raw literal would
  // keep the backslashes as text.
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
  EXPECT_NE(line.find(R"("keywords":{"zone":1,"region":2,"host":3,"hub":0,)"
                      R"("pvt":0,"hold":0,"down":1,"node":1},)"
                      R"("distinct_zones":1,"distinct_regions":2,)"
                      R"("distinct_nets":3,"internet":2,"largest_nets":)"
                      R"([{"zone":2,"net":250,"entries":4},)"
                      R"({"zone":2,"net":20,"entries":3}],)"),
            std::string::npos)
      << line;
  // Keys trimmed and merged, speeds by number.
  EXPECT_NE(line.find(R"("speeds":{"2400":3,"9600":1,"14400":1,"":1},)"
                      R"("flags":{"CM":4,"U\"Q":1,")"
                      "\xc3\xbc"
                      R"(":1},"zones":{"2":1,"10":5},)"
                      R"("census_truncated":false,"same_as":null,)"
                      R"("error":null})"),
            std::string::npos)
      << line;
  EXPECT_TRUE(line.ends_with("}\n"));
  // The line feed in the file name is escaped, so the only raw one ends the record, and output
  // with many records can be split by lines.
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
}

TEST(JsonLine, SaysWhenTheCensusLeftTextsOut) {
  Record record = good_record("many-flags.nl");
  record.analysis.census.truncated = true;
  EXPECT_TRUE(json_line(record).ends_with(
      R"("zones":{"2":1,"10":5},"census_truncated":true,)"
      R"("same_as":null,"error":null})"
      "\n"));
  // The CSV holds no census.
  Record whole = good_record("many-flags.nl");
  EXPECT_EQ(csv_table(std::vector<Record>{record}),
            csv_table(std::vector<Record>{whole}));
}

TEST(JsonLine, AFailedListHasNoFigures) {
  // Figures that were not obtained are written as null, not 0, with their keys still present. The
  // error text is put together from the status, file, member and reason.
  Record record;
  record.file = "gone.nl";
  record.member = "NODELIST.001";
  record.status = ListStatus::read_failed;
  record.reason = "no such list";
  EXPECT_EQ(json_line(record),
            R"({"file":"gone.nl","member":"NODELIST.001","rebuilt_from":null,)"
            R"("status":"read_failed","header":null,"lines":null,)"
            R"("entries":null,"counted":null,"duplicates":null,"total":null,)"
            R"("report":null,"percent":null,"keywords":null,)"
            R"("distinct_zones":null,"distinct_regions":null,)"
            R"("distinct_nets":null,"internet":null,"largest_nets":null,)"
            R"("speeds":null,"flags":null,"zones":null,)"
            R"("census_truncated":null,"same_as":null,)"
            R"("error":"Error reading gone.nl (NODELIST.001): no such list"})"
            "\n");
}

TEST(CsvTable, HasTheSameColumnsWhateverTheLists) {
  Record other = good_record("b.nl");
  other.header.reset();
  // Clearing the census also clears `internet_entries`, which is why b.nl has 0 in the internet
  // column where a.nl has 2.
  other.analysis.census = {};
  other.analysis.census.flags = {{"V34", 7}};
  other.analysis.census.zones = {{1, 7}};
  other.same_as = "a.zip:NODELIST.362";
  Record failed;
  failed.file = "c,\"d\".nl";
  failed.status = ListStatus::open_failed;
  failed.reason = "gone";
  const std::vector<Record> records = {good_record("a.nl"), other, failed};
  const std::string table = csv_table(records);

  const std::string header =
      "file,member,rebuilt_from,status,network,date,day,crc_stated,"
      "crc_computed,crc_ok,lines,entries,counted,duplicates,total,s300,s1200,"
      "s2400,s4800,s9600,s14400,hst,pep,v32,v32bis,v42,v42bis,mnp,old_usr_ds,"
      "new_usr_ds,only_v32,only_hst,v32_v32bis,v32_pep,only_pep,c_errors,"
      "zone,region,host,hub,pvt,hold,down,node,distinct_zones,"
      "distinct_regions,distinct_nets,internet,same_as,error\r\n";
  EXPECT_EQ(csv_header(), header);
  ASSERT_TRUE(table.starts_with(header)) << table;
  // The columns do not depend on the records: a failed list alone, or no list at all, gives the
  // same header.
  EXPECT_EQ(csv_table(std::vector<Record>{failed}).substr(0, header.size()),
            header);
  EXPECT_EQ(csv_table(std::vector<Record>{}), header);
  const std::string rows = table.substr(header.size());
  // Without a list header, b.nl has six empty fields from network to crc_ok. The failed list has
  // 45 empty columns between status and error, hence 46 commas. A field that holds a comma or a
  // quote is put in quotes, and its own quotes are doubled.
  EXPECT_EQ(rows,
            "a.nl,,,ok,Fido\xc3\xa9Net,1996-12-27,362,21696,21696,true,10,8,"
            "6,2,4,0,0,3,0,1,0,2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
            "1,2,3,0,0,0,1,1,1,2,3,2,,\r\n"
            "b.nl,,,ok,,,,,,,10,8,6,2,4,0,0,3,0,1,0,2,0,0,0,0,0,0,0,0,0,0,0,0,"
            "0,0,1,2,3,0,0,0,1,1,1,2,3,0,a.zip:NODELIST.362,\r\n"
            "\"c,\"\"d\"\".nl\",,,open_failed" +
                std::string(46, ',') +
                "\"Error opening c,\"\"d\"\".nl: gone\"\r\n");
}

TEST(CensusRows, OneRowAKeyTrimmedAndInOrder) {
  Record record = good_record("a,b.nl");
  record.member = "NODELIST.362";
  EXPECT_EQ(census_csv_header(), "file,member,kind,key,count\r\n");
  // The five speeds make four rows, as " 2400" joins "2400" for 1 + 2 = 3. The empty speed keeps a
  // row with an empty key, after the numbers. Zones go by number, so 2 stands before 10.
  EXPECT_EQ(census_csv_rows(record),
            "\"a,b.nl\",NODELIST.362,speed,2400,3\r\n"
            "\"a,b.nl\",NODELIST.362,speed,9600,1\r\n"
            "\"a,b.nl\",NODELIST.362,speed,14400,1\r\n"
            "\"a,b.nl\",NODELIST.362,speed,,1\r\n"
            "\"a,b.nl\",NODELIST.362,flag,CM,4\r\n"
            "\"a,b.nl\",NODELIST.362,flag,\"U\"\"Q\",1\r\n"
            "\"a,b.nl\",NODELIST.362,flag,\xc3\xbc,1\r\n"
            "\"a,b.nl\",NODELIST.362,zone,2,1\r\n"
            "\"a,b.nl\",NODELIST.362,zone,10,5\r\n");
  const std::string json = census_json_rows(record);
  EXPECT_TRUE(json.starts_with(
      R"({"file":"a,b.nl","member":"NODELIST.362","kind":"speed",)"
      R"("key":"2400","count":3})"
      "\n"))
      << json;
  // Four speeds, three flags and two zones.
  EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), 9);
  // A list that was not read has no census rows.
  record.status = ListStatus::not_a_list;
  // The record still holds its census here; the status alone keeps the rows out.
  EXPECT_EQ(census_csv_rows(record), "");
  EXPECT_EQ(census_json_rows(record), "");
}

TEST(CensusView, SpeedsGoByTheirNumberThenByText) {
  Census census;
  // A speed is ordered by the number it starts with, so 9600V ties with 9600 and the text decides,
  // the shorter one first. V34 starts with no digit and goes last; it is not taken as 34. "\t300 "
  // is trimmed to 300, and 1 + 2 makes the 3 expected below.
  census.speeds = {{"V34", 1},   {"19200", 1}, {"300", 1},  {"\t300 ", 2},
                   {"9600V", 1}, {"9600", 1},  {"33600", 1}};
  std::string order;
  for (const CensusItem& item : census_view(census).speeds) {
    order += item.key + "=" + std::to_string(item.count) + " ";
  }
  EXPECT_EQ(order, "300=3 9600=1 9600V=1 19200=1 33600=1 V34=1 ");
}

}  // namespace
}  // namespace vork::lists
