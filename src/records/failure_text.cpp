#include "records/failure_text.h"

#include "output/control_escape.h"

namespace vork::lists {
namespace {

// The list's name as a message shows it.
std::string list_name(const Record& record) {
  std::string name = escape_controls(record.file);
  if (record.member) {
    name += " (" + escape_controls(*record.member) + ")";
  }
  return name;
}

}  // namespace

std::string failure_text(const Record& record) {
  switch (record.status) {
    case ListStatus::ok:
      return {};
    case ListStatus::open_failed:
      return "Error opening " + list_name(record) + ": " +
             escape_controls(record.reason);
    case ListStatus::read_failed:
      return "Error reading " + list_name(record) + ": " +
             escape_controls(record.reason);
    case ListStatus::out_of_memory:
      return "Out of memory reading " + list_name(record);
    case ListStatus::diff_failed:
      return "Error applying " + list_name(record) + ": " +
             escape_controls(record.reason);
    case ListStatus::not_a_list:
      return list_name(record) +
             " is not a nodelist: " + escape_controls(record.reason);
  }
  return {};
}

}  // namespace vork::lists
