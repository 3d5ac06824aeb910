/*
 * Turns records into the facts a history needs and picks the lists to follow. facts_of reads the
 * header, then dated_lists drops undated and repeated lists before it sorts the rest. Repeats are
 * told by network_key and named by network_title, which both treat a missing name and an empty one
 * alike.
 */
#include "history/list_order.h"

#include <algorithm>
#include <set>
#include <utility>

#include "records/text_encoding.h"

namespace vork::history {

ListFacts facts_of(const lists::Record& record) {
  ListFacts facts;
  facts.name = lists::list_name(record);
  if (record.header) {
    if (record.header->network) {
      facts.network = lists::list_to_utf8(*record.header->network);
    }
    facts.date = record.header->date;
  }
  return facts;
}

std::string network_key(const std::optional<std::string>& network) {
  std::string key = network.value_or("");
  for (char& c : key) {
    // Only ASCII letters change, so the bytes of other UTF-8 characters pass as they are.
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return key;
}

std::string network_title(const std::optional<std::string>& network) {
  return network && !network->empty() ? *network : "no network";
}

std::vector<std::size_t> dated_lists(const std::vector<ListFacts>& lists,
                                     std::vector<std::string>& notes) {
  std::vector<std::size_t> kept;
  std::set<std::pair<std::string, std::string>> seen;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    const ListFacts& list = lists[i];
    if (!list.date) {
      notes.push_back(list.name + " has no date in its header: left out");
      continue;
    }
    // The insertion is also the test: it fails when this network and date are already in the set.
    if (!seen.emplace(network_key(list.network), *list.date).second) {
      notes.push_back(list.name + " is a " + network_title(list.network) +
                      " list of " + *list.date + " again: left out");
      continue;
    }
    kept.push_back(i);
  }
  // Each kept index has a date, and ISO 8601 dates of one form sort as text. Equal dates, from
  // different networks, keep their input order.
  std::stable_sort(kept.begin(), kept.end(),
                   [&lists](std::size_t a, std::size_t b) {
                     return *lists[a].date < *lists[b].date;
                   });
  return kept;
}

}  // namespace vork::history
