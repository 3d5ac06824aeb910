/*
 * Reads the lists named by the operands and writes their records, with failures going to standard
 * error. read_arguments hands finished records to a callback in groups. JSON mode writes a line
 * per record as it arrives, while CSV mode holds the records back for one table at the end. The
 * exit status is 1 when a list failed or the output could not be written, and 0 otherwise.
 */
#include "lists/list_run.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "console.h"
#include "lists/batch.h"
#include "lists/writers.h"

namespace vork::lists {
namespace {

void write_error(const std::string& text) {
  const char* data = text.data();
  std::size_t size = text.size();
  // A write may take only part of the text, so the rest is offered again; an error ends the
  // attempt.
  while (size > 0) {
    const ssize_t written = ::write(STDERR_FILENO, data, size);
    if (written <= 0) {
      return;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

std::string list_name(const Record& record) {
  std::string name = record.file;
  if (record.member) {
    name += " (" + *record.member + ")";
  }
  return name;
}

// The message for a list that could not be read, or empty.
std::string failure_message(const Record& record) {
  switch (record.status) {
    case ListStatus::ok:
      return {};
    case ListStatus::open_failed:
      return "vork:  Error opening " + list_name(record) + ": " +
             record.reason + "\n";
    case ListStatus::read_failed:
      return "vork:  Error reading " + list_name(record) + ": " +
             record.reason + "\n";
    case ListStatus::out_of_memory:
      return "vork:  Out of memory reading " + list_name(record) + "\n";
    case ListStatus::diff_failed:
      return "vork:  Error applying " + list_name(record) + ": " +
             record.reason + "\n";
  }
  return {};
}

}  // namespace

int run_lists(const Options& options) {
  BatchSettings settings;
  settings.jobs = options.jobs != 0 ? options.jobs : available_cores();
  // When standard error is no terminal the descriptor is -1, which is never a valid one.
  settings.progress_fd = ::isatty(STDERR_FILENO) == 1 ? STDERR_FILENO : -1;

  FdConsole out(STDOUT_FILENO, false);
  bool all_read = true;
  std::vector<Record> kept;  // for the CSV header and the chart
  read_arguments(options.operands, settings, [&](std::vector<Record>& records) {
    for (Record& record : records) {
      if (record.status != ListStatus::ok) {
        all_read = false;
        write_error(failure_message(record));
      }
      if (options.mode == Mode::json) {
        out.put(json_line(record));
      } else {
        // The move comes last because the failure message above still needs the record's file name
        // and reason.
        kept.push_back(std::move(record));
      }
    }
  });
  if (options.mode == Mode::csv) {
    out.put(csv_table(kept));
  }
  // Flush before asking about failures, so that the answer covers text still held back.
  out.flush();
  if (out.write_failed()) {
    write_error("vork:  Error writing the records\n");
    return 1;
  }
  return all_read ? 0 : 1;
}

}  // namespace vork::lists
