#pragma once

#include <string>

#include "history/periods.h"

namespace vork::history {

// What the table's first line says of a history.
struct HistoryTitle {
  std::string address;
  std::string network;  // as messages call it
  std::size_t lists = 0;
  std::string first, last;  // the dates of the first and last list
};

// The history as a table for a person, 80 columns wide, the fields that
// changed from the period before marked with a star.
void put_history_table(std::string& out, const HistoryTitle& title,
                       const History& history);

// The history as JSON Lines, one record a period.
void put_history_json(std::string& out, const std::string& address,
                      const History& history);

// "1 list", "3 lists".
std::string lists_count(std::size_t lists);

// The number of characters of a UTF-8 text, for columns.
std::size_t columns_of(std::string_view utf8);

}  // namespace vork::history
