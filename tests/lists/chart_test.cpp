/*
 * Draws charts from made-up list records and checks the SVG by reading its text back. Tests
 * describe lists as small figures, make_records turns these into the records that render_chart
 * takes, and dots_of collects the attributes of the picture's elements of one class so that
 * find_dot can pick one by series and file. Positions are compared as ratios, differences or order
 * rather than fixed coordinates, so the layout may move without breaking them. One test writes its
 * pictures to a temporary folder and needs xmllint, rsvg-convert and python3 to be installed. The
 * last tests check the helpers for escaping, number formats, dates and telling an SVG from other
 * files.
 */
#include "chart/chart.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "chart/chart_file.h"
#include "chart/chart_series.h"
#include "chart/svg_text.h"

namespace vork::lists {
namespace {

// A list as a test describes it: what its header says and what was counted.
struct ListFigures {
  std::string file;
  std::string network;
  std::string date;  // empty: no header at all
  // Includes the duplicates. The chart is expected to count entries less duplicates: 6169 entries
  // with 855 duplicates give 5314.
  std::uint64_t entries = 0;
  std::int64_t duplicates = 0;
  std::map<int, std::int64_t> slots;
  std::map<std::string, std::uint64_t> flags;
  // Set on its own, not summed from the flags: a list may have 700 IBN and 650 INA entries but 817
  // in all, since one entry can carry both.
  std::uint64_t internet = 0;
  ListStatus status = ListStatus::ok;
};

// An empty date leaves the record without any header, so a network given beside it is dropped. An
// empty network with a date still makes a header, whose network is present but empty; the chart
// calls it "unnamed network".
Record make_record(const ListFigures& figures) {
  Record record;
  record.file = figures.file;
  record.status = figures.status;
  if (!figures.date.empty()) {
    ListHeader header;
    header.network = figures.network;
    header.date = figures.date;
    record.header = header;
  }
  record.analysis.entries = figures.entries;
  record.analysis.lines = figures.entries + 3;
  record.analysis.dup_numbers = figures.duplicates;
  for (const auto& [slot, count] : figures.slots) {
    // The slot constants are ints but the index is unsigned, so a slot must not be negative: -1
    // would turn into a huge index.
    record.analysis.ctrs[static_cast<std::size_t>(slot)] = count;
  }
  for (const auto& [flag, count] : figures.flags) {
    record.analysis.census.flags[flag] = count;
  }
  record.analysis.census.internet_entries = figures.internet;
  return record;
}

// Keeps the order of the lists, which the expected order of undated names depends on.
std::vector<Record> make_records(const std::vector<ListFigures>& lists) {
  std::vector<Record> records;
  for (const ListFigures& figures : lists) {
    records.push_back(make_record(figures));
  }
  return records;
}

// One dot of the picture: its data attributes and its place.
using Dot = std::map<std::string, std::string>;

// The attributes of every element of class `name` ("dot" unless told). The
// picture writes each attribute as name="value", values escaped, so a plain
// scan reads them.
std::vector<Dot> dots_of(const std::string& svg,
                         const std::string& name = "dot") {
  std::vector<Dot> dots;
  // The leading space and both quotes make the match exact: asking for "line" does not find a
  // class "lines", nor an attribute whose name merely ends in "class".
  const std::string wanted = " class=\"" + name + "\"";
  for (std::size_t start = svg.find('<'); start != std::string::npos;
       start = svg.find('<', start + 1)) {
    // The element ends at the first '>', so a raw '>' inside a value would cut it short and lose
    // the attributes after it.
    const std::size_t end = svg.find('>', start);
    const std::string element = svg.substr(start, end - start);
    if (element.find(wanted) == std::string::npos) {
      continue;
    }
    Dot dot;
    // Each round takes one attribute: in ` cx="12.5"` the last space before `="` marks the start
    // of the name and the next quote ends the value, giving cx and 12.5. An attribute must
    // therefore have a space before it, not a line break.
    for (std::size_t equals = element.find("=\""); equals != std::string::npos;
         equals = element.find("=\"", equals)) {
      // Hides the parameter `name`, which has done its work once `wanted` is built.
      const std::size_t name = element.rfind(' ', equals) + 1;
      const std::size_t close = element.find('"', equals + 2);
      dot[element.substr(name, equals - name)] =
          element.substr(equals + 2, close - equals - 2);
      // Going on from the closing quote moves the search past this attribute; from the old place
      // it would find the same `="` for ever. An empty value works too, as its closing quote comes
      // straight after the opening one.
      equals = close;
    }
    dots.push_back(dot);
  }
  return dots;
}

// Returns the first match, or null if there is none. The pointer leads into `dots`, so it lasts no
// longer than that vector, and a caller must not pass a temporary. Each dot must have data-series
// and may not lack data-file when the series matches, as at() throws on a missing key.
const Dot* find_dot(const std::vector<Dot>& dots, const std::string& series,
                    const std::string& file) {
  const auto found = std::find_if(dots.begin(), dots.end(), [&](const Dot& d) {
    return d.at("data-series") == series && d.at("data-file") == file;
  });
  return found == dots.end() ? nullptr : &*found;
}

// Without `undated`, the names of undated lists go into a local vector and are dropped. This
// always draws with the default choice of network; tests that name one call render_chart
// themselves.
std::string render(const std::vector<Record>& records,
                   std::vector<std::string>* undated = nullptr) {
  std::vector<std::string> names;
  std::string svg = render_chart(records, undated ? *undated : names);
  return svg;
}

// Three lists of three decades, each with figures in every series.
std::vector<ListFigures> three_decades() {
  // Less their duplicates these lists count 5314, 30083 and 2117 entries, the bases of the
  // percentages that the tests expect.
  return {
      {"nodelist.216",
       "FidoNet",
       "1989-08-04",
       6169,
       855,
       {{k2400, 3328}, {k9600, 1527}, {kHst, 1228}, {kPep, 110}, {kV32, 166}},
       {{"V34", 0}},
       0},
      {"nodelist.003",
       "FidoNet",
       "1997-01-03",
       33583,
       3500,
       {{k2400, 527},
        {k9600, 29000},
        {kV32, 20000},
        {kV32bis, 19000},
        {kV42bis, 19500},
        {kHst, 1259},
        {kPep, 3}},
       {{"V34", 12000}, {"VFC", 9000}, {"IBN", 2}},
       5},
      {"NODELIST.122",
       "FidoNet",
       "2014-05-02",
       2687,
       570,
       {{k9600, 1253}, {kV32, 652}, {kV32bis, 478}, {kV42bis, 713}},
       {{"V34", 824}, {"VFC", 181}, {"IBN", 700}, {"INA", 650}},
       817},
  };
}

TEST(Chart, DotsCarryTheRecordsFigures) {
  const std::vector<Record> records = make_records(three_decades());
  const std::vector<Dot> dots = dots_of(render(records));
  // Each list gives one dot for its counted entries and one for each share series. A share of zero
  // still gets its dot, as v32bis of nodelist.216 does.
  ASSERT_EQ(dots.size(), 3u * (1 + kShareSeries.size()));

  struct Row {
    std::string series;
    std::string file;
    std::string count;
    std::string value;
  };
  // A share is a percentage of the counted entries, not of all entries, with five decimals: 3328
  // of 5314 is 62.62702, where 3328 of 6169 would be about 53.95. In the "counted" series the
  // value is the count itself, without decimals.
  const std::vector<Row> rows = {
      {"counted", "nodelist.216", "5314", "5314"},
      {"counted", "nodelist.003", "30083", "30083"},
      {"counted", "NODELIST.122", "2117", "2117"},
      {"s2400", "nodelist.216", "3328", "62.62702"},
      {"s9600", "nodelist.003", "29000", "96.39996"},
      {"hst", "nodelist.216", "1228", "23.10877"},
      {"pep", "nodelist.003", "3", "0.00997"},
      {"v32", "NODELIST.122", "652", "30.79830"},
      {"v32bis", "nodelist.216", "0", "0.00000"},
      {"v42bis", "nodelist.003", "19500", "64.82066"},
      {"vfc", "NODELIST.122", "181", "8.54983"},
      {"v34", "nodelist.003", "12000", "39.88964"},
      {"internet", "NODELIST.122", "817", "38.59235"},
      {"internet", "nodelist.003", "5", "0.01662"},
  };
  for (const Row& row : rows) {
    const Dot* dot = find_dot(dots, row.series, row.file);
    // Must stop the test on failure, since the lines below dereference the pointer.
    ASSERT_NE(dot, nullptr) << row.series << " " << row.file;
    EXPECT_EQ(dot->at("data-count"), row.count)
        << row.series << " " << row.file;
    EXPECT_EQ(dot->at("data-value"), row.value)
        << row.series << " " << row.file;
    EXPECT_EQ(dot->at("data-network"), "FidoNet") << row.file;
  }
  for (const Record& record : records) {
    for (const Dot& dot : dots) {
      if (dot.at("data-file") == record.file) {
        // All three lists have a date, so header and date can be dereferenced here. A record
        // without a header would need a check first.
        EXPECT_EQ(dot.at("data-date"), *record.header->date) << record.file;
        EXPECT_EQ(dot.at("data-base"),
                  std::to_string(record.analysis.counted()))
            << record.file;
      }
    }
  }
}

TEST(Chart, OrderOfTheListsNeverShows) {
  std::vector<ListFigures> lists = three_decades();
  // Two lists of one date, and one of another network on it.
  lists.push_back({"nodelist.txt",
                   "FidoNet",
                   "2014-05-02",
                   2687,
                   570,
                   {{k9600, 1250}},
                   {},
                   800});
  lists.push_back(
      {"othernet.122", "OtherNet", "2014-05-02", 50, 0, {{k9600, 50}}, {}, 50});
  // next_permutation steps upwards and returns false after the last order, so it reaches all
  // orders only from the sorted one. It must use the same comparison as this sort. The file names
  // differ, so no two orders count as equal.
  std::sort(lists.begin(), lists.end(),
            [](const ListFigures& a, const ListFigures& b) {
              return a.file < b.file;
            });
  const std::string first = render(make_records(lists));
  int orders = 0;
  while (std::next_permutation(lists.begin(), lists.end(),
                               [](const ListFigures& a, const ListFigures& b) {
                                 return a.file < b.file;
                               })) {
    ASSERT_EQ(render(make_records(lists)), first) << "order " << orders;
    ++orders;
  }
  // Five lists have 5! = 120 orders; the first was drawn before the loop, which leaves 119. This
  // shows that the loop really went through them all.
  EXPECT_EQ(orders, 119);
}

TEST(Chart, TimeAndCountsArePlacedInProportion) {
  const std::vector<Record> records = make_records({
      {"a", "FidoNet", "1990-01-01", 1000, 0, {}, {}, 0},
      {"b", "FidoNet", "1991-01-01", 3000, 0, {}, {}, 0},
      {"c", "FidoNet", "2000-01-01", 2000, 0, {}, {}, 0},
  });
  const std::vector<Dot> dots = dots_of(render(records));
  // Looks up the dot without a null check, so the file must be one that the chart draws. Reading
  // cx also needs a round marker, which a single network gets.
  const auto x = [&](const char* file) {
    return std::stod(find_dot(dots, "counted", file)->at("cx"));
  };
  // SVG's y grows downwards, so a larger count has a smaller cy. The differences below therefore
  // start from "a", the lowest count.
  const auto y = [&](const char* file) {
    return std::stod(find_dot(dots, "counted", file)->at("cy"));
  };
  // 365 days from a to b, 3287 from b to c.
  EXPECT_NEAR((x("c") - x("b")) / (x("b") - x("a")), 3287.0 / 365.0, 0.02);
  // Counts from a common zero: b is 2000 above a, c 1000.
  EXPECT_NEAR((y("a") - y("b")) / (y("a") - y("c")), 2.0, 0.01);
  // The ratios above would also hold on a mirrored time axis, where both differences change sign.
  // This settles that later dates stand further right.
  EXPECT_LT(x("a"), x("b"));
}

TEST(Chart, EdgeCases) {
  struct Row {
    const char* name;
    std::vector<ListFigures> lists;
    std::vector<std::string> undated;
    std::size_t dots;
    std::vector<std::string> texts;  // that the picture must show
  };
  // A list that failed to read is left out and is not reported as undated, while one dated
  // February 30 has no real day and is. A list with zero entries keeps its "counted" dot but gets
  // no shares, hence 2 + the share series for an empty list beside a full one. In the last row all
  // networks tie at one entry, and the unnamed one comes first although it is given last, as an
  // empty name sorts before "Alpha".
  const std::vector<Row> rows = {
      {"one list",
       {{"NODELIST.122", "FidoNet", "2014-05-02", 10, 0, {{kHst, 5}}, {}, 0}},
       {},
       1 + kShareSeries.size(),
       {"FidoNet nodelist, 2014-05-02", ">2014<", ">2015<"}},
      {"all undated",
       {{"plain.txt", "", "", 10, 0, {}, {}, 0},
        {"no-date.txt", "FidoNet", "", 5, 0, {}, {}, 0}},
       {"plain.txt", "no-date.txt"},
       0,
       {"No list to chart", "2 lists without"}},
      {"nothing read",
       {{"gone",
         "FidoNet",
         "2014-05-02",
         0,
         0,
         {},
         {},
         0,
         ListStatus::open_failed}},
       {},
       0,
       {"No list to chart", "No list was read whole"}},
      {"zero entries beside a list",
       {{"empty.001", "FidoNet", "1990-01-05", 0, 0, {}, {}, 0},
        {"full.002", "FidoNet", "1991-01-04", 4, 0, {{k2400, 2}}, {}, 0}},
       {},
       2 + kShareSeries.size(),
       {"1990-01-05 to 1991-01-04"}},
      {"only zero entries",
       {{"empty.001", "FidoNet", "1990-01-05", 0, 0, {}, {}, 0}},
       {},
       1,
       {"no shares to show"}},
      {"failed and undated lists left out",
       {{"bad",
         "FidoNet",
         "1995-01-06",
         9,
         0,
         {},
         {},
         0,
         ListStatus::read_failed},
        {"good", "FidoNet", "1996-01-05", 9, 0, {}, {}, 0},
        {"nodate", "FidoNet", "", 9, 0, {}, {}, 0}},
       {"nodate"},
       1 + kShareSeries.size(),
       {"FidoNet nodelist, 1996-01-05"}},
      {"no such day",
       {{"feb30", "FidoNet", "1996-02-30", 9, 0, {}, {}, 0},
        {"good", "FidoNet", "1996-03-01", 9, 0, {}, {}, 0}},
       {"feb30"},
       1 + kShareSeries.size(),
       {}},
      {"many networks",
       {{"a", "Alpha", "1990-01-01", 1, 0, {}, {}, 0},
        {"b", "Beta", "1990-01-01", 1, 0, {}, {}, 0},
        {"c", "Gamma", "1990-01-01", 1, 0, {}, {}, 0},
        {"d", "Delta", "1990-01-01", 1, 0, {}, {}, 0},
        {"e", "Epsilon", "1990-01-01", 1, 0, {}, {}, 0},
        {"f", "Zeta", "1990-01-01", 1, 0, {}, {}, 0},
        {"g", "", "1990-01-01", 1, 0, {}, {}, 0}},
       {},
       // Every network counted, the shares of one: the first of the largest.
       7 + kShareSeries.size(),
       {"Nodelists of 7 networks: unnamed network, Alpha, Beta and 4 more, "
        "1990-01-01",
        "and 3 more networks", "unnamed network",
        "Shares of unnamed network, the largest of 7 networks"}},
  };
  for (const Row& row : rows) {
    std::vector<std::string> undated;
    const std::string svg = render(make_records(row.lists), &undated);
    // Compares order as well as content: the names must come in the order of the records.
    EXPECT_EQ(undated, row.undated) << row.name;
    const std::vector<Dot> dots = dots_of(svg);
    EXPECT_EQ(dots.size(), row.dots) << row.name;
    for (const std::string& text : row.texts) {
      EXPECT_NE(svg.find(text), std::string::npos) << row.name << ": " << text;
    }
    // Holds for rows without any dot too: with nothing to chart, the result is still a whole SVG
    // document.
    EXPECT_TRUE(svg.starts_with("<?xml")) << row.name;
    EXPECT_TRUE(svg.ends_with("</svg>\n")) << row.name;
    for (const Dot& dot : dots) {
      EXPECT_NE(dot.at("data-file"), "bad") << row.name;
      // A share of zero counted entries would be a division by zero, so a dot with base 0 may
      // belong to the "counted" series alone.
      if (dot.at("data-count") == "0" && dot.at("data-base") == "0") {
        EXPECT_EQ(dot.at("data-series"), "counted") << row.name;
      }
    }
  }
}

// `count` weekly lists of `network` from a Friday of 1986 on, of `size`
// entries and more as the weeks go by, each with shares in every series.
std::vector<ListFigures> weekly_lists(const std::string& network, int count,
                                      std::uint64_t size) {
  using namespace std::chrono;
  std::vector<ListFigures> lists;
  for (int week = 0; week < count; ++week) {
    // Adding weeks to a day count carries over month and year ends: week 4 is 1986-07-04. The
    // highest week used, 1999, falls in 2024, so the year keeps four digits.
    const year_month_day date{sys_days{year{1986} / June / 6} + weeks{week}};
    char iso[16];
    std::snprintf(
        iso, sizeof iso, "%04d-%02u-%02u", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    // The size climbs by one a week and falls back after 97 weeks, so long series keep changing
    // instead of lying flat.
    const std::uint64_t entries = size + static_cast<std::uint64_t>(week % 97);
    // The integer divisions round down. With `size` 300, week 0 has 300 entries, `part` is 100,
    // kHst 50, kV32bis 33 and the internet count 42. A very small `size` would turn some of these
    // to zero.
    const auto part = static_cast<std::int64_t>(entries / 3);
    lists.push_back({network + "." + std::to_string(week),
                     network,
                     iso,
                     entries,
                     0,
                     {{k2400, part},
                      {k9600, part + week % 13},
                      {kHst, part / 2},
                      {kPep, 1},
                      {kV32, part},
                      {kV32bis, part / 3},
                      {kV42bis, part / 4}},
                     {{"VFC", entries / 5}, {"V34", entries / 6}},
                     entries / 7});
  }
  return lists;
}

// The points of a thin line's path, in units of the picture: the path is
// in tenths, a move and then steps relative to the point before.
std::vector<std::pair<double, double>> path_points(const std::string& path) {
  // "M100 200l5-3" gives the numbers 100, 200, 5, -3 and so the points (10, 20) and (10.5, 19.7).
  std::vector<std::pair<double, double>> points;
  std::vector<long> numbers;
  // Skips the first character unread, so the path must not be empty.
  const char* at = path.c_str() + 1;  // past "M"
  char* end = nullptr;
  // strtol skips blanks and takes a sign as the start of the next number, so "5-3" reads as 5 and
  // -3. Where no number follows it leaves `end` at `at`, which ends the loop at the end of the
  // text; a comma would end it early.
  for (long number = std::strtol(at, &end, 10); end != at;
       number = std::strtol(at, &end, 10)) {
    numbers.push_back(number);
    // The 'l' stands between the move and the steps. strtol cannot read past it, so without this
    // the loop would stop after the first point.
    at = *end == 'l' ? end + 1 : end;
  }
  // The sums stay whole tenths until a point is stored, so no rounding error builds up over 2000
  // steps.
  long x = 0;
  long y = 0;
  // Starting from zero lets the absolute move be added like any other step. The bound ignores a
  // last number without a partner.
  for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
    x += numbers[i];
    y += numbers[i + 1];
    points.emplace_back(static_cast<double>(x) / 10,
                        static_cast<double>(y) / 10);
  }
  return points;
}

TEST(Chart, LongSeriesAreThinLinesWithAFewMarkers) {
  struct Row {
    int lists;
    bool thin;
  };
  // 40 lists are the most that still get a marker each; from 41 on, each series becomes a line.
  // The rows on both sides of that step pin it down.
  const std::vector<Row> rows = {
      {1, false}, {40, false}, {41, true}, {300, true}, {2000, true}};
  for (const Row& row : rows) {
    const std::string svg =
        render(make_records(weekly_lists("FidoNet", row.lists, 300)));
    const std::vector<Dot> dots = dots_of(svg);
    const std::vector<Dot> lines = dots_of(svg, "line");
    const auto series = static_cast<int>(1 + kShareSeries.size());
    // Up to the limit each list has a marker in each series and the picture holds no path at all.
    if (!row.thin) {
      EXPECT_EQ(dots.size(), static_cast<std::size_t>(series * row.lists));
      EXPECT_EQ(svg.find("<path"), std::string::npos) << row.lists;
      continue;
    }
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(series)) << row.lists;
    for (const Dot& line : lines) {
      EXPECT_EQ(line.at("data-points"), std::to_string(row.lists));
    }
    // Six markers a series, however many lists there are: 41 and 2000 give the same number.
    EXPECT_EQ(dots.size(), static_cast<std::size_t>(series) * 6) << row.lists;
    // Decades of weekly lists stay light enough to load and to mail.
    EXPECT_LT(svg.size(), 300u * 1000u) << row.lists;

    // The key markers stand on the points of their line, which has a point
    // for every list.
    const std::vector<std::pair<double, double>> points =
        path_points(lines.front().at("d"));
    EXPECT_EQ(points.size(), static_cast<std::size_t>(row.lists));
    for (const Dot& dot : dots) {
      // The points were read from the first line of the picture, that of the counted entries, so
      // markers of other series have nothing to match there.
      if (dot.at("data-series") != "counted") {
        continue;
      }
      const double x = std::stod(dot.at("cx"));
      const double y = std::stod(dot.at("cy"));
      EXPECT_TRUE(std::any_of(points.begin(), points.end(),
                              [&](auto point) {
                                // A point rounded to tenths can lie 0.05 from its exact place;
                                // 0.06 allows for that and little more.
                                return std::abs(point.first - x) <= 0.06 &&
                                       std::abs(point.second - y) <= 0.06;
                              }))
          << row.lists << " lists: no point at " << x << "," << y;
    }
  }
}

TEST(Chart, NetworksFarApartInSizeGetALogarithmicAxis) {
  struct Row {
    const char* name;
    std::vector<ListFigures> lists;
    bool logarithmic;
  };
  const auto list = [](const char* network, const char* date,
                       std::uint64_t entries) {
    // Joining network and date gives each list a file name of its own, such as
    // "FidoNet1990-01-05", by which its dot is found further down.
    return ListFigures{
        std::string(network) + date, network, date, entries, 0, {}, {}, 0};
  };
  // The axis turns logarithmic when networks differ by more than a hundred times: 30000 against
  // 300 is exactly 100 and stays linear, against 299 it is about 100.3 and does not. Growth within
  // one network does not count, however great, and a network without counted entries is left out
  // of the comparison.
  const std::vector<Row> rows = {
      {"30,000 beside 278",
       {list("FidoNet", "1997-01-03", 30000),
        list("tqwNet", "2026-08-21", 278)},
       true},
      {"a hundred times",
       {list("FidoNet", "1997-01-03", 30000),
        list("tqwNet", "2026-08-21", 300)},
       false},
      {"just over a hundred times",
       {list("FidoNet", "1997-01-03", 30000),
        list("tqwNet", "2026-08-21", 299)},
       true},
      {"one network that grew a thousandfold",
       {list("FidoNet", "1985-01-04", 30),
        list("FidoNet", "1997-01-03", 30000)},
       false},
      {"a network without counted entries",
       {list("FidoNet", "1997-01-03", 30000), list("tqwNet", "2026-08-21", 0)},
       false},
  };
  for (const Row& row : rows) {
    const std::string svg = render(make_records(row.lists));
    EXPECT_EQ(svg.find("Logarithmic scale") != std::string::npos,
              row.logarithmic)
        << row.name;
  }

  // Each tenfold takes the same room.
  const std::string svg = render(make_records(
      {list("FidoNet", "1990-01-05", 100), list("FidoNet", "1995-01-06", 1000),
       list("FidoNet", "2000-01-07", 10000),
       list("tqwNet", "2026-08-21", 50)}));
  const std::vector<Dot> dots = dots_of(svg);
  // The first network's dots are circles, the second's squares of 10.
  const auto y = [&](const char* file) {
    const Dot& dot = *find_dot(dots, "counted", file);
    // A square's y is its top edge, so half its side of 10 is added to get the centre, which is
    // what cy gives for a circle.
    return dot.contains("cy") ? std::stod(dot.at("cy"))
                              : std::stod(dot.at("y")) + 5;
  };
  EXPECT_NEAR(y("FidoNet1990-01-05") - y("FidoNet1995-01-06"),
              y("FidoNet1995-01-06") - y("FidoNet2000-01-07"), 0.02);
  // 50 entries must lie below 100, which in SVG means a larger y.
  EXPECT_GT(y("tqwNet2026-08-21"), y("FidoNet1990-01-05"));
  // The angle brackets make each label a whole text, so ">10<" is not found inside "100". The 10
  // shows that the axis reaches down to the power of ten below the smallest list, 50.
  for (const char* label : {">10<", ">100<", ">1,000<", ">10,000<"}) {
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  }
}

TEST(Chart, SharesAreOfOneNetworkThatTheTitleNames) {
  // FidoNet has fewer lists but far larger ones, so the default choice below shows that "largest"
  // goes by entries and not by the number of lists.
  std::vector<ListFigures> lists = weekly_lists("FidoNet", 2, 1000);
  for (const ListFigures& other : weekly_lists("OtherNet", 3, 50)) {
    lists.push_back(other);
  }
  const std::vector<Record> records = make_records(lists);
  struct Row {
    const char* named;
    const char* shown;
    std::size_t lists;
    const char* heading;
  };
  // An empty name means that no network was asked for. A given name matches in either case, but
  // the heading shows it as the lists write it, not as it was typed.
  const std::vector<Row> rows = {
      {"", "FidoNet", 2,
       "Shares of FidoNet, the largest of 2 networks (--network NAME shows "
       "another)"},
      {"othernet", "OtherNet", 3,
       "Shares of OtherNet, as --network asks (one of 2 networks)"},
      {"FIDONET", "FidoNet", 2, "Shares of FidoNet, as --network"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> undated;
    const std::string svg = render_chart(records, undated, row.named);
    // Counted entries are drawn for both networks, shares for one, so the total must be that
    // network's lists times the share series: 2 or 3 lists, not 5.
    std::size_t shares = 0;
    for (const Dot& dot : dots_of(svg)) {
      if (dot.at("data-series") != "counted") {
        EXPECT_EQ(dot.at("data-network"), row.shown) << row.named;
        ++shares;
      }
    }
    EXPECT_EQ(shares, row.lists * kShareSeries.size()) << row.named;
    EXPECT_NE(svg.find(row.heading), std::string::npos) << row.named;
    const std::vector<Dot> heading = dots_of(svg, "share-network");
    ASSERT_EQ(heading.size(), 1u);
    EXPECT_EQ(heading.front().at("data-network"), row.shown);
  }
  // Five records give two names: each network is listed once.
  EXPECT_EQ(chart_networks(records),
            (std::vector<std::string>{"FidoNet", "OtherNet"}));
}

TEST(ChartSeries, NetworkNamesMatchInEitherCase) {
  EXPECT_TRUE(same_network_name("FidoNet", "fidonet"));
  EXPECT_TRUE(same_network_name("tqwNet", "TQWNET"));
  EXPECT_FALSE(same_network_name("FidoNet", "FidoNet "));
  EXPECT_FALSE(same_network_name("FidoNet", "FidoNe"));
  // These two bytes differ in the one bit that also separates ASCII capitals from small letters,
  // so a comparison that masks that bit for all bytes would wrongly match them.
  EXPECT_FALSE(same_network_name("R\xe9seau", "R\xc9seau"));  // ASCII only
}

TEST(Chart, UndatedNamesAreAddedToTheCallersAndNameTheMember) {
  std::vector<Record> records =
      make_records({{"lists.zip", "", "", 3, 0, {}, {}, 0}});
  // Stands for a list found inside an archive: the reported name then adds the member in brackets,
  // "lists.zip (NODELIST.001)".
  records[0].member = "NODELIST.001";
  std::vector<std::string> undated = {"earlier"};
  render_chart(records, undated);
  EXPECT_EQ(undated,
            (std::vector<std::string>{"earlier", "lists.zip (NODELIST.001)"}));
}

// Runs a shell command; its standard output, and whether it exited 0.
std::pair<std::string, bool> run(const std::string& command) {
  std::string out;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return {out, false};
  }
  std::array<char, 4096> buffer{};
  std::size_t got = 0;
  // Reads to the end of the output before pclose; closing early could end a command that is still
  // writing. The text is appended by length, so zero bytes in it are kept.
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    out.append(buffer.data(), got);
  }
  const int status = ::pclose(pipe);
  // The exit code means something only if the command exited by itself, so WIFEXITED is asked
  // first. A missing program also gives false, as the shell then exits with 127.
  return {out, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// Gives each test an empty folder and removes it with its contents afterwards. The process id in
// its name keeps test programs that run at the same time apart.
class ChartFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("vork-chart-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = folder_ / name;
    // Binary mode keeps the bytes as they are. The stream is a temporary, closed at the end of
    // this statement, so the file is complete before its path goes to another program.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  std::filesystem::path folder_;
};

// Names and figures from lists and file systems of any age: markup
// characters, a code-page byte, a broken UTF-8 sequence.
std::vector<Record> awkward_records() {
  std::vector<ListFigures> lists = three_decades();
  lists[0].network = "Fido<Net> & \"friends\"";
  lists[1].file = "odd'name\xff.003";
  // The hex escape ends at the '.', which is no hex digit. A letter from a to f in that place
  // would be taken as part of it.
  lists[2].network = "R\xe9seau";  // Latin-1, as lists are read
  lists.push_back({"control\x01.txt", "", "", 1, 0, {}, {}, 0});
  return make_records(lists);
}

TEST_F(ChartFiles, IsValidXmlAndRendersToAPicture) {
  std::vector<std::string> undated;
  const std::string svg = render_chart(awkward_records(), undated);
  const std::string chart = write("chart.svg", svg);
  const std::string empty =
      write("empty.svg", render_chart(std::vector<Record>{}, undated));
  for (const std::string& file : {chart, empty}) {
    // xmllint reports errors on standard error, which popen does not catch, so it is joined to the
    // output for the failure message.
    const auto [messages, valid] = run("xmllint --noout '" + file + "' 2>&1");
    EXPECT_TRUE(valid) << file << ": " << messages;
  }
  const std::string png = (folder_ / "chart.png").string();
  // Stops the test on failure, since the next step reads the PNG that this command writes.
  ASSERT_TRUE(run("rsvg-convert -o '" + png + "' '" + chart + "'").second)
      << "rsvg-convert (librsvg2-bin) failed or is missing";
  // VORK_PNG_INK is joined to its neighbours by the compiler, so the build must define it as a
  // quoted string. The script has to print width, height and the number of inked pixels, in that
  // order.
  const auto [ink, read] = run("python3 '" VORK_PNG_INK "' '" + png + "'");
  ASSERT_TRUE(read) << ink;
  unsigned width = 0;
  unsigned height = 0;
  unsigned long inked = 0;
  ASSERT_EQ(std::sscanf(ink.c_str(), "%u %u %lu", &width, &height, &inked), 3)
      << ink;
  EXPECT_EQ(width, 1200u);
  EXPECT_EQ(height, 800u);
  // Lines, dots, grid and text cover several percent of a drawn chart.
  EXPECT_GT(inked, 1200ul * 800ul / 50) << ink;
  // The names came through as text, escaped, not as broken markup.
  EXPECT_NE(svg.find("Fido&lt;Net&gt; &amp; &quot;friends&quot;"),
            std::string::npos);
  EXPECT_NE(svg.find("R\xc3\xa9seau"), std::string::npos);
  // Unlike the network name, the file name is not read as Latin-1: there \xff would be a letter,
  // but here the lone byte becomes the replacement character U+FFFD.
  EXPECT_NE(svg.find("odd&apos;name\xef\xbf\xbd.003"), std::string::npos);
}

TEST(SvgText, EscapesMarkupAndReplacesWhatXmlForbids) {
  struct Row {
    std::string_view in;
    std::string_view out;
  };
  // Whole UTF-8 characters pass unchanged, while a rejected sequence gives one U+FFFD for each of
  // its bytes: two for the overlong form, four for the code point above U+10FFFF. Control
  // characters are replaced as well, the tab among them.
  const std::vector<Row> rows = {
      {"plain", "plain"},
      {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&apos;"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x9e",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x9e"},
      {"\x01tab\there", "\xef\xbf\xbdtab\xef\xbf\xbdhere"},
      {"\xff", "\xef\xbf\xbd"},
      {"\xc3", "\xef\xbf\xbd"},                                  // cut short
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                  // overlong "/"
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate
      {"\xef\xbf\xbe", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // U+FFFE
      {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(xml_escaped(row.in), row.out) << row.in;
  }
}

TEST(SvgText, NumbersReadTheSameEverywhere) {
  EXPECT_EQ(fixed_decimal(12.345674, 5), "12.34567");
  // A negative number that rounds to zero must lose its minus sign.
  EXPECT_EQ(fixed_decimal(-0.000001, 5), "0.00000");
  EXPECT_EQ(fixed_decimal(100, 0), "100");
  EXPECT_EQ(fixed_decimal(2.0 / 3.0, 2), "0.67");
  EXPECT_EQ(grouped_integer(0), "0");
  EXPECT_EQ(grouped_integer(999), "999");
  EXPECT_EQ(grouped_integer(1000), "1,000");
  EXPECT_EQ(grouped_integer(33583), "33,583");
  // The largest 64-bit unsigned value: it would not fit a signed type.
  EXPECT_EQ(grouped_integer(18446744073709551615ULL),
            "18,446,744,073,709,551,615");
}

TEST(ChartDates, DaysAndYears) {
  struct Row {
    std::string_view date;
    std::optional<std::int64_t> day;
  };
  // Days count from 1970-01-01, and earlier ones are negative. For 1989-08-04: 19 years of 365
  // days and 5 leap days make 6940, and August 4 is 215 days after New Year, 7155 in all. The
  // refused dates include days that never were, such as February 29 of 1900, and anything not
  // written as four, two and two digits with a year from 1000 on.
  const std::vector<Row> rows = {
      {"1970-01-01", 0},
      {"1969-12-31", -1},
      {"1989-08-04", 7155},
      {"2000-02-29", 11016},
      {"2000-03-01", 11017},
      {"2026-08-21", 20686},
      {"1900-02-29", std::nullopt},
      {"1997-13-01", std::nullopt},
      {"1997-00-10", std::nullopt},
      {"1997-1-01", std::nullopt},
      {"0999-01-01", std::nullopt},
      {"1997-01-0x", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(day_of_iso_date(row.date), row.day) << row.date;
  }
  // Checks both edges of each year: its first day, the day before and its last day. The ends reach
  // past what a date text may hold, as 1000 asks for a day of 999 and 9999 for the New Year of
  // 10000.
  for (const int year : {1000, 1600, 1899, 1900, 1970, 1989, 2000, 9999}) {
    const std::int64_t new_year = day_of_new_year(year);
    EXPECT_EQ(year_of_day(new_year), year) << year;
    EXPECT_EQ(year_of_day(new_year - 1), year - 1) << year;
    EXPECT_EQ(year_of_day(day_of_new_year(year + 1) - 1), year) << year;
  }
}

TEST(ChartFile, TellsAnSvgFromWhatElseAFileMayHold) {
  struct Row {
    std::string head;
    bool svg;
  };
  std::vector<std::string> undated;
  // A byte order mark, blanks, an XML declaration, comments and a doctype may come before the root
  // element, which must then be svg. The name has to end there, so "<svgx>" fails, and so does
  // "<svg" cut off before anything shows that it ended. An svg inside another element does not
  // count.
  const std::vector<Row> rows = {
      {render_chart({}, undated), true},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", true},
      {"<svg>", true},
      {"\xef\xbb\xbf  <?xml version=\"1.0\"?>\r\n<!-- made by hand -->\n"
       "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\">\n<svg\n width=\"1\">",
       true},
      {";A FidoNet Nodelist for Friday, August 2, 1996 -- Day number 215\r\n",
       false},
      {"", false},
      {"<svgx>", false},
      {"<svg", false},
      {"<html><body><svg>", false},
      {"<?xml version=\"1.0\"?><note/>", false},
      {"<!-- a comment that the head cuts short", false},
      {"PK\x03\x04", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(looks_like_svg(row.head), row.svg) << row.head;
  }
}

}  // namespace
}  // namespace vork::lists
