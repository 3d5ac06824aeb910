#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "count/analysis.h"
#include "test_fields.h"

namespace vork {
namespace {

using testing_support::make_fields;

// The census of entries whose fields 6 onward are given, one entry a row.
Census census_of(const std::vector<std::vector<std::string_view>>& entries) {
  Census census;
  for (const std::vector<std::string_view>& fields : entries) {
    FieldTable table = make_fields({"1", "Name", "Place", "Op", "1-2-3"});
    for (std::string_view text : fields) {
      Feilds& field = table.f[++table.last_field];
      field.length = static_cast<std::uint8_t>(text.size());
      text.copy(field.text.data(), text.size());
    }
    take_census(table, 1, census);
  }
  return census;
}

TEST(Census, InternetEntriesCountEachEntryOnce) {
  struct Row {
    const char* name;
    std::vector<std::vector<std::string_view>> entries;
    std::uint64_t internet;
  };
  const std::vector<Row> rows = {
      {"each flag alone",
       {{"9600", "IBN"},
        {"9600", "IFC:60179"},
        {"9600", "ITN"},
        {"9600", "IVM"},
        {"9600", "IFT"},
        {"9600", "INA:node.example"}},
       6},
      {"several in one entry",
       {{"300", "IBN:24554", "INA:a.example", "ITN"}},
       1},
      {"letter case and line end", {{"300", "ibn\n"}, {"300", "Ina:x"}}, 2},
      {"look-alikes are not internet flags",
       {{"300", "IBNX"}, {"300", "IN"}, {"300", "XIBN"}, {"300", "CM", "XA"}},
       0},
      {"the speed field is no flag", {{"IBN"}, {"INA", "CM"}}, 0},
      {"mixed entries",
       {{"300", "CM", "IBN"}, {"300", "CM"}, {"300", "IFC", "IFC"}},
       2},
  };
  for (const Row& row : rows) {
    const Census census = census_of(row.entries);
    EXPECT_EQ(census.internet_entries, row.internet) << row.name;
  }
  // The flag counts stay per flag: two flags of one entry count once each.
  const Census both = census_of({{"300", "IBN", "INA"}});
  EXPECT_EQ(both.flags.at("IBN"), 1u);
  EXPECT_EQ(both.flags.at("INA"), 1u);
  EXPECT_EQ(both.internet_entries, 1u);
}

}  // namespace
}  // namespace vork
