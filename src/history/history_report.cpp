/*
 * Follows one address through the dated lists of a single network. A first pass tallies the
 * networks, one of them is chosen, and a second pass turns its lists into sightings, from which
 * history_of builds the history to write. Each way out before that leaves a note and `found`
 * false.
 */
#include "history/history_report.h"

#include <map>
#include <tuple>

#include "history/history_writer.h"
#include "history/periods.h"

namespace vork::history {
namespace {

struct NetworkTally {
  std::size_t holding = 0;  // lists that hold the address
  std::size_t lists = 0;
  std::optional<std::string> name;  // as the first of its lists names it
};

// The network to follow: the one asked for, or the one whose lists hold
// the address most often (then the one with most lists, then by name).
std::string chosen_network(const std::map<std::string, NetworkTally>& tallies,
                           const std::optional<std::string>& asked) {
  if (asked) {
    return network_key(asked);
  }
  // Scores compare by lists holding the address, then by lists in all: (3, 10) beats (2, 50) but
  // loses to (3, 12). On a tie the earlier key stays, as only a greater score replaces it.
  std::string best;
  std::tuple<std::size_t, std::size_t> best_score{0, 0};
  bool any = false;
  for (const auto& [key, tally] : tallies) {
    const std::tuple<std::size_t, std::size_t> score{tally.holding,
                                                     tally.lists};
    if (!any || score > best_score) {
      best = key;
      best_score = score;
      any = true;
    }
  }
  // Without tallies this is empty, and the caller's lookup finds nothing in the empty map.
  return best;
}

// Empty when no other network has a dated list, which the caller takes as nothing to report.
std::string others_note(const std::map<std::string, NetworkTally>& tallies,
                        const std::string& chosen) {
  std::string names;
  std::size_t left_out = 0;
  for (const auto& [key, tally] : tallies) {
    if (key == chosen) {
      continue;
    }
    left_out += tally.lists;
    names += (names.empty() ? "" : ", ") + network_title(tally.name);
  }
  if (left_out == 0) {
    return {};
  }
  return lists_count(left_out) + " of other networks left out (" + names + ")";
}

}  // namespace

Report history_report(const std::vector<ListFacts>& lists,
                      const std::vector<std::optional<EntryTexts>>& entries,
                      const Address& address,
                      const std::optional<std::string>& network, bool json) {
  Report report;
  const std::vector<std::size_t> dated = dated_lists(lists, report.notes);
  std::map<std::string, NetworkTally> tallies;
  // Every network is tallied, even when one was asked for, since the note on those left out needs
  // them. `entries[i]` belongs to list i.
  for (const std::size_t i : dated) {
    NetworkTally& tally = tallies[network_key(lists[i].network)];
    if (tally.lists++ == 0) {
      tally.name = lists[i].network;
    }
    tally.holding += entries[i] ? 1 : 0;
  }
  const std::string chosen = chosen_network(tallies, network);
  const auto found = tallies.find(chosen);
  // Reached when no list is dated, or when the network asked for has no dated list.
  if (found == tallies.end()) {
    report.notes.push_back(
        network ? "no dated list of network " + *network + " among the lists"
                : std::string("no dated list among the lists"));
    return report;
  }
  const std::string title = network_title(found->second.name);
  if (found->second.holding == 0) {
    report.notes.push_back(address.text() + " is in none of the " +
                           lists_count(found->second.lists) + " of " + title);
    return report;
  }
  const std::string others = others_note(tallies, chosen);
  if (!others.empty()) {
    report.notes.push_back(address.text() + ": the history in the " + title +
                           " lists; " + others);
  }
  std::vector<Sighting> sightings;
  for (const std::size_t i : dated) {
    if (network_key(lists[i].network) == chosen) {
      // A list without the address still gives a sighting, with no entry, so that history_of
      // learns of the absence too.
      sightings.push_back({*lists[i].date, entries[i]});
    }
  }
  const History history = history_of(sightings);
  if (json) {
    put_history_json(report.out, address.text(), history);
  } else {
    put_history_table(report.out,
                      {address.text(), title, sightings.size(),
                       sightings.front().date, sightings.back().date},
                      history);
  }
  report.found = true;
  return report;
}

}  // namespace vork::history
