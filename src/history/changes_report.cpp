/*
 * Compares lists of one network address by address, either spelling out each difference between
 * two lists or counting the differences for each pair of consecutive ones. Both reports start from
 * changes_between, which pairs entries by key and judges them by digest. The report on two lists
 * then reads the entries' texts, drops changes whose texts turn out equal, counts what is left and
 * writes it; the churn counts by digest alone and reads no texts. Changes point into the lists'
 * entries, so the lists must outlive them unaltered.
 */
#include "history/changes_report.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "history/history_writer.h"
#include "records/cells.h"

namespace vork::history {
namespace {

// The values serve as indexes into kKindNames and Counts::of, and the column headings are written
// in the same order, so a kind added or moved here must be moved in all of them.
enum class Kind { added, removed, changed };
constexpr const char* kKindNames[] = {"added", "removed", "changed"};

// Both pointers are borrowed from the entry vectors of the compared lists; nothing here owns an
// entry.
struct Change {
  Kind kind;
  const ComparedEntry* older;  // null for an added address
  const ComparedEntry* newer;  // null for a removed one
};

// The addresses added, removed and changed (by their digests), in address
// order. Only an address's first entry in a list counts.
std::vector<Change> changes_between(const ComparedList& older,
                                    const ComparedList& newer) {
  std::vector<Change> changes;
  const std::vector<ComparedEntry>& old_entries = older.compared.entries;
  // One flag for each old entry, set when a new entry finds it; the entries left unset at the end
  // are the removed ones.
  std::vector<bool> kept(old_entries.size());
  // Lists a week apart hold most entries in the same order: the entry after
  // the one matched last is tried before the table.
  std::size_t guess = 0;
  for (const ComparedEntry& entry : newer.compared.entries) {
    if (entry.later != 0) {
      continue;
    }
    const auto key = entry.key();
    // The guess must pass both tests: a repeat of the same address has the right key but is not
    // the entry that counts, so it is left to the table. With old A, B, C and new A, C, the guess
    // after A is B, so C comes from the table and the guess moves to 3, past the end.
    const ComparedEntry* before = guess < old_entries.size() &&
                                          old_entries[guess].key() == key &&
                                          old_entries[guess].later == 0
                                      ? &old_entries[guess]
                                      : older.compared.find(key);
    // A miss leaves the guess in place, so an added entry does not lose the thread: with old A, B
    // and new A, X, B, X is not found, and B still matches at the guess.
    if (before != nullptr) {
      guess = static_cast<std::size_t>(before - old_entries.data()) + 1;
    }
    if (before == nullptr) {
      changes.push_back({Kind::added, nullptr, &entry});
      continue;
    }
    // The pointer's distance from the start is the entry's index, which holds only because a match
    // lies in this same vector.
    kept[static_cast<std::size_t>(before - old_entries.data())] = true;
    if (before->digest != entry.digest) {
      changes.push_back({Kind::changed, before, &entry});
    }
  }
  // Repeats in the old list are never marked as kept, so without the test of `later` each would be
  // reported as removed.
  for (std::size_t i = 0; i < old_entries.size(); ++i) {
    if (!kept[i] && old_entries[i].later == 0) {
      changes.push_back({Kind::removed, &old_entries[i], nullptr});
    }
  }
  // An address has one change at most.
  const auto key_of = [](const Change& change) {
    return (change.newer != nullptr ? change.newer : change.older)->key();
  };
  // So far the changes stand in the new list's order with the removed ones at the end; sorting by
  // key mixes the three kinds into one sequence.
  std::sort(changes.begin(), changes.end(),
            [&key_of](const Change& a, const Change& b) {
              return key_of(a) < key_of(b);
            });
  return changes;
}

// Indexed by Kind: added, removed, changed.
struct Counts {
  std::uint64_t of[3] = {};
};

using Zone = std::optional<std::uint32_t>;
using Region = std::pair<Zone, std::optional<std::uint32_t>>;

// Each change is counted once in each of the three, so the zones, and likewise the regions, add up
// to `all`. An empty optional sorts before any number, which puts entries without a zone first.
struct Summary {
  Counts all;
  std::map<Zone, Counts> by_zone;
  std::map<Region, Counts> by_region;
};

std::string number_or_null(const std::optional<std::uint32_t>& n) {
  return n ? std::to_string(*n) : "null";
}

std::string number_or_dash(const std::optional<std::uint32_t>& n) {
  return n ? std::to_string(*n) : "-";
}

// Pads on the left to align numbers. A text wider than the column is kept whole, and the size test
// keeps the unsigned subtraction from wrapping round.
std::string right(const std::string& text, std::size_t columns) {
  return std::string(text.size() < columns ? columns - text.size() : 0, ' ') +
         text;
}

// Gives the members without braces, such as "added":1,"removed":0,"changed":2, so that callers can
// set them among members of their own.
std::string counts_json(const Counts& counts) {
  std::string out;
  for (int k = 0; k < 3; ++k) {
    out += std::string(k == 0 ? "" : ",") + "\"" + kKindNames[k] +
           "\":" + std::to_string(counts.of[k]);
  }
  return out;
}

std::string counts_columns(const Counts& counts) {
  return right(std::to_string(counts.of[0]), 8) +
         right(std::to_string(counts.of[1]), 9) +
         right(std::to_string(counts.of[2]), 9);
}

// The fields of the entries a change names, read from their lines.
struct ChangeTexts {
  std::optional<EntryTexts> was;  // for a removed or changed address
  std::optional<EntryTexts> now;  // for an added or changed one
};

// Gives indexes in field order, good for kFieldNames and for both texts alike.
std::vector<std::size_t> changed_fields(const EntryTexts& a,
                                        const EntryTexts& b) {
  std::vector<std::size_t> fields;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    if (a[i] != b[i]) {
      fields.push_back(i);
    }
  }
  return fields;
}

// A null pointer stands for the side on which the address is not listed, and is written as JSON
// null.
void put_entry_json(std::string& out, const EntryTexts* texts) {
  if (texts == nullptr) {
    out += "null";
    return;
  }
  out.push_back('{');
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    out += std::string(i == 0 ? "" : ",") + "\"" + kFieldNames[i] + "\":";
    lists::put_json_string(out, (*texts)[i]);
  }
  out.push_back('}');
}

std::string date_of(const ListFacts& facts) {
  return facts.date.value_or("(no date)");
}

void put_summary_table(std::string& out, const ChangedList& older,
                       const ChangedList& newer, const Summary& summary) {
  out += "Changes in the " + network_title(newer.facts.network) +
         " lists from " + date_of(older.facts) + " to " + date_of(newer.facts) +
         " (" + std::to_string(older.list.compared.all_entries) + " and " +
         std::to_string(newer.list.compared.all_entries) + " entries)\n";
  out += "added " + std::to_string(summary.all.of[0]) + ", removed " +
         std::to_string(summary.all.of[1]) + ", changed " +
         std::to_string(summary.all.of[2]) + "\n";
  if (older.list.compared.listed_twice != 0 ||
      newer.list.compared.listed_twice != 0) {
    out += "listed twice (the first entry counts): " +
           std::to_string(older.list.compared.listed_twice) +
           " addresses in the old list, " +
           std::to_string(newer.list.compared.listed_twice) + " in the new\n";
  }
  out += "\nzone       added  removed  changed\n";
  for (const auto& [zone, counts] : summary.by_zone) {
    out +=
        right(number_or_dash(zone), 4) + "   " + counts_columns(counts) + "\n";
  }
  out += "\nregion     added  removed  changed\n";
  for (const auto& [region, counts] : summary.by_region) {
    std::string name =
        number_or_dash(region.first) + ":" + number_or_dash(region.second);
    // The larger of the two sizes is taken because resize would otherwise cut a long name: "2:50"
    // is filled up to 7 columns, while "12:12345" keeps its 8. A zone row also has 7 columns
    // before its counts, 4 for the number and 3 blanks.
    name.resize(std::max<std::size_t>(name.size(), 7), ' ');
    out += name + counts_columns(counts) + "\n";
  }
}

// Writes one line, marked by "summary" so that a reader can tell it from the address lines after
// it. Zones and regions are array elements and not member names, which lets a missing number be
// null.
void put_summary_json(std::string& out, const ChangedList& older,
                      const ChangedList& newer, const Summary& summary) {
  out += "{\"summary\":true," + counts_json(summary.all) + ",\"by_zone\":[";
  bool first = true;
  for (const auto& [zone, counts] : summary.by_zone) {
    out += std::string(first ? "" : ",") + "{\"zone\":" + number_or_null(zone) +
           "," + counts_json(counts) + "}";
    first = false;
  }
  out += "],\"by_region\":[";
  first = true;
  for (const auto& [region, counts] : summary.by_region) {
    out += std::string(first ? "" : ",") +
           "{\"zone\":" + number_or_null(region.first) +
           ",\"region\":" + number_or_null(region.second) + "," +
           counts_json(counts) + "}";
    first = false;
  }
  out += "],\"listed_twice\":{\"old\":" +
         std::to_string(older.list.compared.listed_twice) +
         ",\"new\":" + std::to_string(newer.list.compared.listed_twice) +
         "}}\n";
}

// "Name, Location, Sysop" of an entry, for an added or removed line.
std::string who(const EntryTexts& texts) {
  return texts[kName] + ", " + texts[kLocation] + ", " + texts[kSysop];
}

}  // namespace

// `found` tells that the comparison was made, not that anything changed: two equal lists set it,
// while lists of two networks leave it false with a note.
Report changes_report(const ChangedList& older, const ChangedList& newer,
                      bool json) {
  Report report;
  if (network_key(older.facts.network) != network_key(newer.facts.network)) {
    report.notes.push_back(older.facts.name + " is a list of " +
                           network_title(older.facts.network) + " and " +
                           newer.facts.name + " one of " +
                           network_title(newer.facts.network) +
                           ": changes are between lists of one network");
    return report;
  }
  std::vector<Change> found = changes_between(older.list, newer.list);
  // `changes` and `texts` grow together, so that one index serves both; a change dropped below
  // must enter neither.
  std::vector<Change> changes;
  std::vector<ChangeTexts> texts;
  changes.reserve(found.size());
  texts.reserve(found.size());
  for (const Change& change : found) {
    ChangeTexts both;
    if (change.older != nullptr) {
      both.was = older.list.texts_of(*change.older);
    }
    if (change.newer != nullptr) {
      both.now = newer.list.texts_of(*change.newer);
    }
    // A digest that differs for equal fields cannot happen, but the fields
    // have the last word.
    if (change.kind == Kind::changed && *both.was == *both.now) {
      continue;
    }
    changes.push_back(change);
    texts.push_back(std::move(both));
  }
  // Counting waits until the equal entries are dropped, so the totals agree with the lines written
  // below.
  Summary summary;
  for (const Change& change : changes) {
    // The new list's entry is preferred, so a changed address counts under the region the new list
    // gives it; a removed one has only its old place.
    const ComparedEntry& where =
        change.newer != nullptr ? *change.newer : *change.older;  // one is set
    const int k = static_cast<int>(change.kind);
    ++summary.all.of[k];
    ++summary.by_zone[where.address().zone].of[k];
    ++summary.by_region[{where.address().zone, where.region_number()}].of[k];
  }
  std::string& out = report.out;
  if (json) {
    put_summary_json(out, older, newer, summary);
  } else {
    put_summary_table(out, older, newer, summary);
    if (!changes.empty()) {
      out.push_back('\n');
    }
  }
  for (std::size_t c = 0; c < changes.size(); ++c) {
    const Change& change = changes[c];
    // These point into `texts`, which no longer grows, so they stay valid through the loop.
    const EntryTexts* was = texts[c].was ? &*texts[c].was : nullptr;
    const EntryTexts* now = texts[c].now ? &*texts[c].now : nullptr;
    const ComparedEntry* where =
        change.newer != nullptr ? change.newer : change.older;
    if (where == nullptr) {
      continue;  // every change has an entry on one side at least
    }
    // Made of digits, a colon and a slash, the address needs no escaping in JSON.
    const std::string address = where->address().text();
    // Only a changed address has both entries, and fields that differ.
    const std::vector<std::size_t> fields = was != nullptr && now != nullptr
                                                ? changed_fields(*was, *now)
                                                : std::vector<std::size_t>{};
    if (json) {
      // An added or removed address gets an empty "fields" and null on one side; a changed one
      // gives both entries whole, not just the fields that differ.
      out += "{\"address\":\"" + address + "\",\"change\":\"" +
             kKindNames[static_cast<int>(change.kind)] + "\",\"fields\":[";
      for (std::size_t i = 0; i < fields.size(); ++i) {
        out += std::string(i == 0 ? "" : ",") + "\"" + kFieldNames[fields[i]] +
               "\"";
      }
      out += "],\"old\":";
      put_entry_json(out, was);
      out += ",\"new\":";
      put_entry_json(out, now);
      out += "}\n";
      continue;
    }
    std::string head = address;
    // The mark and its blank take 2 columns and the padded address 14, which makes the 16 blanks
    // that open the further lines of a changed address.
    head.resize(std::max<std::size_t>(head.size(), 14), ' ');
    if (was == nullptr && now != nullptr) {
      out += "+ " + head + " " + who(*now) + "\n";
    } else if (now == nullptr && was != nullptr) {
      out += "- " + head + " " + who(*was) + "\n";
    } else if (was != nullptr && now != nullptr) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::size_t f = fields[i];
        out += (i == 0 ? "~ " + head : std::string(16, ' ')) + " " +
               kFieldNames[f] + ": " + (*was)[f] + " -> " + (*now)[f] + "\n";
      }
    }
  }
  report.found = true;
  return report;
}

// Takes the digests' word for a change, so the lists need no texts here.
Report churn_report(const std::vector<ChangedList>& lists,
                    const std::optional<std::string>& network, bool json) {
  Report report;
  std::vector<ListFacts> facts;
  facts.reserve(lists.size());
  for (const ChangedList& list : lists) {
    facts.push_back(list.facts);
  }
  // The indexes are passed on in the order they come, and the pairs below rely on that being date
  // order.
  const std::vector<std::size_t> dated = dated_lists(facts, report.notes);
  // Each network's lists in date order, networks by name.
  std::map<std::string, std::vector<std::size_t>> by_network;
  for (const std::size_t i : dated) {
    const std::string key = network_key(facts[i].network);
    if (!network || key == network_key(network)) {
      by_network[key].push_back(i);
    }
  }
  if (!json) {
    // Written before it is known whether a pair exists; the end of the function clears it if none
    // does. CSV rows end in CRLF, JSON Lines in a bare newline.
    report.out += "network,date,added,removed,changed,entries\r\n";
  }
  for (const auto& [key, in_order] : by_network) {
    // Starting at 1 pairs each list with the one before: three lists give two rows, dated by the
    // second and third, and a lone list gives none.
    for (std::size_t at = 1; at < in_order.size(); ++at) {
      const ChangedList& older = lists[in_order[at - 1]];
      const ChangedList& newer = lists[in_order[at]];
      Counts counts;
      for (const Change& change : changes_between(older.list, newer.list)) {
        ++counts.of[static_cast<int>(change.kind)];
      }
      // Lists that name no network form a group too, shown with an empty name.
      const std::string name = newer.facts.network.value_or("");
      if (json) {
        report.out += "{\"network\":";
        lists::put_json_string(report.out, name);
        report.out +=
            ",\"date\":\"" + *newer.facts.date + "\"," + counts_json(counts) +
            ",\"entries\":" + std::to_string(newer.list.compared.all_entries) +
            "}\n";
      } else {
        lists::put_csv_cell(report.out, name);
        report.out +=
            "," + *newer.facts.date + "," + std::to_string(counts.of[0]) + "," +
            std::to_string(counts.of[1]) + "," + std::to_string(counts.of[2]) +
            "," + std::to_string(newer.list.compared.all_entries) + "\r\n";
      }
      report.found = true;
    }
  }
  if (!report.found) {
    report.out.clear();
    report.notes.push_back(
        "no two dated lists of one network to compare among the lists");
  }
  return report;
}

}  // namespace vork::history
