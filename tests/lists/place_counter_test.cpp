/*
 * Checks that PlaceCounter tallies the keywords, zones, regions and nets of a nodelist the same
 * way however the text is cut into pieces. count_in_pieces() feeds a text through add() and takes
 * the result from finish(). Hand-made texts are compared through shown(), which turns the counts
 * into one line, and sample lists are compared with read_places(), a second count built on
 * NodelistReader. A Zone, Region or Host figure opens a net under the current zone, and entries
 * from that line on belong to it until another figure opens one.
 */
#include "records/place_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "list_samples.h"
#include "text/byte_source.h"
#include "text/nodelist_reader.h"

namespace vork::lists {
namespace {

PlaceCounts count_in_pieces(std::string_view text, std::size_t piece) {
  PlaceCounter counter;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    counter.add(text.substr(at, piece));
  }
  return counter.finish();
}

// Appended piece by piece: g++ 12 warns of a false overlap in a chain of
// string sums.
std::string shown(const PlaceCounts& counts) {
  std::string text;
  const auto put = [&text](std::string_view name, std::uint64_t value) {
    text.append(name).append("=").append(std::to_string(value)).append(" ");
  };
  for (std::size_t i = 0; i < kEntryKeywordCount; ++i) {
    put(keyword_name(static_cast<EntryKeyword>(i)), counts.keywords[i]);
  }
  put("zones", counts.distinct_zones);
  put("regions", counts.distinct_regions);
  put("nets", counts.distinct_nets);
  for (const NetSize& net : counts.largest_nets) {
    const std::string place =
        std::to_string(net.zone).append(":").append(std::to_string(net.net));
    put(place, net.entries);
  }
  text.pop_back();
  return text;
}

// In the row with the same net twice, Zone,1 opens 1:1 and Host,5 opens 1:5, and the return to
// zone 1 adds to those same counts. 1:5 gets its Host line and one node each time, hence 4, while
// the two Zone lines alone make 1:1=2. The 5 in zone 2 is a net of its own.
TEST(PlaceCounter, CountsKeywordsAndPlacesAsTheReaderTellsThem) {
  using namespace std::string_literals;
  // The row with zero bytes needs the `s` suffix: a string built from a plain literal would stop
  // at the first of them. In "\0003" the escape takes three octal digits and the 3 is text.
  const struct {
    const char* name;
    std::string text;
    const char* counts;
  } rows[] = {
      {"a small zone",
       ";A FidoNet Nodelist\r\nZone,1,a,b,c,d\r\nRegion,10,a,b,c,d\r\n"
       ",1,a\r\nHost,100,a\r\nHub,200,a\r\n,1,a\r\nPvt,2,a\r\nHold,3,a\r\n"
       "Down,4,a\r\nHost,101,a\r\n,1,a\r\n\x1a",
       "zone=1 region=1 host=2 hub=1 pvt=1 hold=1 down=1 node=3 zones=1 "
       "regions=1 nets=4 1:100=6 1:10=2 1:101=2 1:1=1"},
      {"keywords in any case, blanks before a figure",
       "zone, 2 ,a\nREGION,+20,a\nhost,\t250,a\n,1\n",
       "zone=1 region=1 host=1 hub=0 pvt=0 hold=0 down=0 node=1 zones=1 "
       "regions=1 nets=3 2:250=2 2:2=1 2:20=1"},
      {"the same net twice, in two zones",
       "Zone,1\nHost,5\n,1\nZone,2\nHost,5\n,1\n,2\nZone,1\nHost,5\n,3\n",
       "zone=3 region=0 host=3 hub=0 pvt=0 hold=0 down=0 node=4 zones=2 "
       "regions=0 nets=4 1:5=4 2:5=3 1:1=2 2:2=1"},
      {"entries before any figure stand in no net",
       ",1,a\nHub,2,a\nHost,3,a\n,4\n",
       "zone=0 region=0 host=1 hub=1 pvt=0 hold=0 down=0 node=2 zones=0 "
       "regions=0 nets=1 0:3=2"},
      {"a figure without digits changes no place",
       "Zone,1\nHost,x\n,1\nHost,\n,2\n",
       "zone=1 region=0 host=2 hub=0 pvt=0 hold=0 down=0 node=2 zones=1 "
       "regions=0 nets=1 1:1=5"},
      {"keyword lines without a comma, look-alikes, comments",
       "Hub\nDown\nHubs,1\nZones,3\nPoint,1\n;Zone,9\n Zone,9\nPvt\n",
       "zone=1 region=0 host=0 hub=1 pvt=0 hold=0 down=0 node=0 zones=0 "
       "regions=0 nets=0"},
      {"a zero byte ends what is seen of a line",
       "Zone,\0003\nHub\0,1\nZone,4\0,x\n,1\n"s,
       "zone=2 region=0 host=0 hub=0 pvt=0 hold=0 down=0 node=1 zones=1 "
       "regions=0 nets=1 4:4=2"},
      {"carriage returns anywhere, the last line without its line feed",
       "Zo\rne,\r7\r\nHo\rst,70\r\n,1\r\nHost,71",
       "zone=1 region=0 host=2 hub=0 pvt=0 hold=0 down=0 node=1 zones=1 "
       "regions=0 nets=3 7:70=2 7:7=1 7:71=1"},
      {"byte 26 ends the text", "Zone,1\n,1\n\x1aHost,2\n,3\n",
       "zone=1 region=0 host=0 hub=0 pvt=0 hold=0 down=0 node=1 zones=1 "
       "regions=0 nets=1 1:1=2"},
      {"nothing", "",
       "zone=0 region=0 host=0 hub=0 pvt=0 hold=0 down=0 node=0 zones=0 "
       "regions=0 nets=0"},
  };
  for (const auto& row : rows) {
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{3}, std::size_t{1} << 16}) {
      EXPECT_EQ(shown(count_in_pieces(row.text, piece)), row.counts)
          << row.name << ", pieces of " << piece;
    }
  }
}

TEST(PlaceCounter, KeepsTheTenLargestNets) {
  std::string text = "Zone,1\n";
  for (int net = 1; net <= 12; ++net) {
    // Net 100 + n holds its Host line and n % 5 nodes, so the sizes run from 1 to 5: net 105 has 1
    // entry, nets 104 and 109 have 5.
    text += "Host," + std::to_string(100 + net) + "\n";
    for (int node = 0; node < net % 5; ++node) {
      text += ",1\n";
    }
  }
  const PlaceCounts counts = count_in_pieces(text, 64);
  // Twelve nets come from the Host lines and one, 1:1, from the Zone line.
  EXPECT_EQ(counts.distinct_nets, 13U);
  ASSERT_EQ(counts.largest_nets.size(), kLargestNetsKept);
  // Equal sizes pass this check in either order; the checks after it settle that the lower net
  // number goes first.
  EXPECT_TRUE(std::is_sorted(counts.largest_nets.begin(),
                             counts.largest_nets.end(),
                             [](const NetSize& a, const NetSize& b) {
                               return a.entries > b.entries;
                             }));
  // Five entries each, the net 104 before the net 109.
  EXPECT_EQ(counts.largest_nets[0].net, 104);
  EXPECT_EQ(counts.largest_nets[1].net, 109);
  EXPECT_EQ(counts.largest_nets[0].entries, 5U);
}

// The entries and places the reference reader finds: every entry, and the
// nets its Zone, Region and Host figures open.
struct ReaderPlaces {
  std::uint64_t entries = 0;
  std::set<std::int32_t> zones;
  std::set<std::pair<std::int32_t, std::int32_t>> regions;
  std::map<std::pair<std::int32_t, std::int32_t>, std::uint64_t> nets;
};

ReaderPlaces read_places(const std::string& text) {
  MemorySource source(text);
  NodelistReader reader(source);
  FieldTable table;
  ReaderPlaces places;
  std::int32_t zone = 0;
  // Points at the count of the open net, and is null until a first figure opens one. A std::map
  // does not move its elements on insertion, so the pointer stays valid while later nets are
  // added.
  std::uint64_t* net = nullptr;
  while (reader.next_line()) {
    const LineClass line = reader.classify_line();
    std::optional<std::int32_t> figure;
    if (line.is_entry) {
      figure = reader.split_fields(table, line.figure);
    }
    reader.finish_line();
    if (!line.is_entry) {
      continue;
    }
    ++places.entries;
    if (figure) {
      // The zone has to change before the key below is built: "Zone,2" must open 2:2, not a net of
      // the zone before it. A region is noted under the zone in force, which is 0 before any Zone
      // figure.
      if (line.figure == Figure::zone) {
        zone = *figure;
        places.zones.insert(zone);
      } else if (line.figure == Figure::region) {
        places.regions.emplace(zone, *figure);
      }
      net = &places.nets[{zone, *figure}];
    }
    // Entries before the first figure count in `entries` but in no net. The line that opens a net
    // counts as its first entry, because the pointer is set before this step.
    if (net != nullptr) {
      ++*net;
    }
  }
  return places;
}

TEST(PlaceCounter, AgreesWithTheReaderOnEveryList) {
  std::vector<testing_support::ListSample> lists =
      testing_support::rule_lists();
  for (auto& list : testing_support::seed_lists()) {
    lists.push_back(std::move(list));
  }
  for (auto& list : testing_support::real_lists()) {
    lists.push_back(std::move(list));
  }
  for (const auto& list : lists) {
    const ReaderPlaces expected = read_places(list.bytes);
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{5}, std::size_t{4096}}) {
      // One-byte pieces are left out for lists above 100000 bytes; the two larger piece sizes
      // still run on them.
      if (piece == 1 && list.bytes.size() > 100000) {
        continue;
      }
      const PlaceCounts counts = count_in_pieces(list.bytes, piece);
      // An entry falls under one keyword, a plain node under its own, so the keyword counts must
      // add up to the entries of the reader.
      std::uint64_t entries = 0;
      for (const std::uint64_t count : counts.keywords) {
        entries += count;
      }
      EXPECT_EQ(entries, expected.entries) << list.name << " " << piece;
      EXPECT_EQ(counts.distinct_zones, expected.zones.size()) << list.name;
      EXPECT_EQ(counts.distinct_regions, expected.regions.size()) << list.name;
      EXPECT_EQ(counts.distinct_nets, expected.nets.size()) << list.name;
      for (const NetSize& net : counts.largest_nets) {
        const auto found = expected.nets.find({net.zone, net.net});
        // A miss must end the test here, since the next line reads through `found`.
        ASSERT_NE(found, expected.nets.end()) << list.name;
        EXPECT_EQ(found->second, net.entries) << list.name;
      }
    }
  }
}

}  // namespace
}  // namespace vork::lists
