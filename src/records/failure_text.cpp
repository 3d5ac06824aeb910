/*
 * Turns a record's status into one line of message text: each failing status has its own wording
 * around the escaped list name, and all but out of memory add the record's escaped reason.
 */
#include "records/failure_text.h"

#include "output/control_escape.h"

namespace vork::lists {
namespace {

// The list's name as a message shows it.
std::string shown_name(const Record& record) {
  return escape_controls(list_name(record));
}

}  // namespace

std::string failure_text(const Record& record) {
  switch (record.status) {
    case ListStatus::ok:
      return {};
    case ListStatus::open_failed:
      return "Error opening " + shown_name(record) + ": " +
             escape_controls(record.reason);
    case ListStatus::read_failed:
      return "Error reading " + shown_name(record) + ": " +
             escape_controls(record.reason);
    case ListStatus::out_of_memory:
      // The reason read_list sets for this status is itself "out of memory", so adding it would
      // say the same twice.
      return "Out of memory reading " + shown_name(record);
    case ListStatus::diff_failed:
      return "Error applying " + shown_name(record) + ": " +
             escape_controls(record.reason);
    case ListStatus::not_a_list:
      return shown_name(record) +
             " is not a nodelist: " + escape_controls(record.reason);
  }
  return {};
}

}  // namespace vork::lists
