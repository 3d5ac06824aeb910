/*
 * Folds the hits of the dated lists into one row for each network, address, field and text, then
 * writes the rows as a table or as JSON Lines. Lists are walked in date order, which is what makes
 * the first and last dates right; the map's key order decides the order of the rows.
 */
#include "history/find_report.h"

#include <map>
#include <set>
#include <tuple>

#include "history/history_writer.h"
#include "records/cells.h"

namespace vork::history {
namespace {

// Networks apart first, so that alike addresses of two networks stay two.
using FoundKey = std::tuple<std::string, Address, std::size_t, std::string>;

// Filled while walking the lists: `first` is set once, `last` is overwritten by each further list.
struct Found {
  std::string first, last;
  std::size_t lists = 0;
};

std::string padded(std::string text, std::size_t columns) {
  const std::size_t have = columns_of(text);
  if (have < columns) {
    text.append(columns - have, ' ');
  }
  return text;
}

void put_table(std::string& out, const std::map<FoundKey, Found>& found) {
  out += "address         field     first       last         lists  text\n";
  for (const auto& [key, where] : found) {
    const auto& [network, address, field, text] = key;
    const std::string lists = std::to_string(where.lists);
    out += padded(address.text(), 15);
    out += ' ';
    out += padded(kFieldNames[field], 9);
    out += ' ';
    out += where.first;
    out += "  ";
    out += where.last;
    // Gap and number together take 7 columns, so the counts align on the right: "12" gets 5
    // blanks. From five digits on, the gap stays at 2.
    out.append(lists.size() < 5 ? 7 - lists.size() : 2, ' ');
    out += lists;
    out += "  ";
    out += text;
    out += '\n';
  }
}

void put_json(std::string& out, const std::map<FoundKey, Found>& found) {
  for (const auto& [key, where] : found) {
    const auto& [network, address, field, text] = key;
    out += "{\"address\":\"" + address.text() + "\",\"field\":\"" +
           kFieldNames[field] + "\",\"text\":";
    lists::put_json_string(out, text);
    out += ",\"first\":\"" + where.first + "\",\"last\":\"" + where.last +
           "\",\"lists\":" + std::to_string(where.lists) + "}\n";
  }
}

}  // namespace

Report find_report(const std::vector<ListFacts>& lists,
                   const std::vector<std::vector<FindHit>>& hits,
                   const std::string& text,
                   const std::optional<std::string>& network, bool json) {
  Report report;
  const std::vector<std::size_t> dated = dated_lists(lists, report.notes);
  std::map<FoundKey, Found> found;
  for (const std::size_t i : dated) {
    const std::string key = network_key(lists[i].network);
    if (network && key != network_key(network)) {
      continue;
    }
    // Keeps a list from counting twice: an address listed twice with the same text raises `lists`
    // by one, not two.
    std::set<FoundKey> in_this_list;
    for (const FindHit& hit : hits[i]) {
      FoundKey found_key{key, hit.address, hit.field, hit.text};
      if (!in_this_list.insert(found_key).second) {
        continue;
      }
      Found& where = found[found_key];
      // A count of zero marks a row the map has just made, the only time its first date is set.
      if (where.lists++ == 0) {
        where.first = *lists[i].date;
      }
      where.last = *lists[i].date;
    }
  }
  // `found` stays false here, and the note is the only result.
  if (found.empty()) {
    report.notes.push_back("no name, location or sysop holds \"" + text + "\"");
    return report;
  }
  if (json) {
    put_json(report.out, found);
  } else {
    put_table(report.out, found);
  }
  report.found = true;
  return report;
}

}  // namespace vork::history
