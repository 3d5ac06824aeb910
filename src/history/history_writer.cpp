/*
 * Appends a finished History to the caller's string, as a table or as one JSON object a line. Both
 * forms walk the periods in their given order and the fields by index, so kFieldNames, a period's
 * entry and its changed flags must share one field order. The table tells the dates and number of
 * lists that miss the address, while the JSON keeps only the gap_before flag.
 */
#include "history/history_writer.h"

#include "records/cells.h"

namespace vork::history {
namespace {

constexpr std::size_t kWidth = 80;
constexpr std::size_t kValueColumn = 12;

std::string span(const std::string& first, const std::string& last) {
  return first == last ? first : first + " to " + last;
}

// The text up to `columns` characters, and the rest.
std::size_t bytes_for_columns(std::string_view utf8, std::size_t columns) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < utf8.size(); ++at) {
    // A UTF-8 continuation byte (10xxxxxx) adds no column, and the stop comes only at another
    // byte, so the cut never parts a character: with one column, a two-byte letter gives 2.
    if ((static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80) {
      if (seen == columns) {
        break;
      }
      ++seen;
    }
  }
  return at;
}

// A field's line, its value wrapped under itself where it is too long.
void put_field(std::string& out, bool changed, const char* name,
               std::string_view value) {
  std::string head = changed ? "* " : "  ";
  head += name;
  if (value.empty()) {
    out += head + "\n";
    return;
  }
  // Pads to the value column, but would also cut a longer head: after the two marker characters, a
  // name of 9 bytes still leaves a blank.
  head.resize(kValueColumn, ' ');
  out += head;
  const std::size_t room = kWidth - kValueColumn;
  // The room is above zero, so each pass takes at least one byte and the loop ends. A value of 150
  // characters makes lines of 68, 68 and 14.
  for (bool first = true; first || !value.empty(); first = false) {
    if (!first) {
      out.append(kValueColumn, ' ');
    }
    const std::size_t cut = bytes_for_columns(value, room);
    out.append(value.substr(0, cut));
    value.remove_prefix(cut);
    out.push_back('\n');
  }
}

void put_gap(std::string& out, std::size_t lists, const std::string& first,
             const std::string& last) {
  out +=
      "  missing from " + lists_count(lists) + ": " + span(first, last) + "\n";
}

}  // namespace

std::string lists_count(std::size_t lists) {
  return std::to_string(lists) + (lists == 1 ? " list" : " lists");
}

std::size_t columns_of(std::string_view utf8) {
  std::size_t columns = 0;
  for (const char c : utf8) {
    columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  }
  return columns;
}

void put_history_table(std::string& out, const HistoryTitle& title,
                       const History& history) {
  // Lists in gaps are not counted, so the title can say "listed in 5 of 7 lists".
  std::size_t listed = 0;
  for (const Period& period : history.periods) {
    listed += period.lists;
  }
  const std::size_t count = history.periods.size();
  out += title.address + " in the " + title.network +
         " lists: " + std::to_string(count) +
         (count == 1 ? " period" : " periods") + ", listed in " +
         std::to_string(listed) + " of " + lists_count(title.lists) + " from " +
         span(title.first, title.last) + "\n";
  for (const Period& period : history.periods) {
    out.push_back('\n');
    if (period.gap_before) {
      put_gap(out, period.gap_lists, period.gap_first, period.gap_last);
      out.push_back('\n');
    }
    out += span(period.first, period.last) + ", " + lists_count(period.lists) +
           "\n";
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      put_field(out, period.changed[i], kFieldNames[i], period.entry[i]);
    }
  }
  // No later period carries this gap, so it is written last.
  if (history.missing_after != 0) {
    out.push_back('\n');
    put_gap(out, history.missing_after, history.missing_after_first,
            history.missing_after_last);
  }
}

void put_history_json(std::string& out, const std::string& address,
                      const History& history) {
  for (const Period& period : history.periods) {
    out += "{\"address\":";
    lists::put_json_string(out, address);
    // The dates go in unescaped, so they must hold no quote, backslash or control character.
    out += ",\"first\":\"" + period.first + "\",\"last\":\"" + period.last +
           "\",\"lists\":" + std::to_string(period.lists);
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      out += ",\"";
      out += kFieldNames[i];
      out += "\":";
      lists::put_json_string(out, period.entry[i]);
    }
    out += ",\"gap_before\":";
    out += period.gap_before ? "true" : "false";
    out += "}\n";
  }
}

}  // namespace vork::history
