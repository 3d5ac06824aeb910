#include "app/list_run.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "chart/chart.h"
#include "chart/chart_file.h"
#include "chart/chart_series.h"
#include "classic/console.h"
#include "classic/driver.h"
#include "output/control_escape.h"
#include "output/descriptor_write.h"
#include "records/writers.h"

namespace vork::lists {
namespace {

// Messages are best effort: there is nowhere to report that they failed.
void write_error(const std::string& text) { write_whole(STDERR_FILENO, text); }

// The list's name as a message shows it: names come from outside, and so
// do the reasons that quote a list's text.
std::string list_name(const Record& record) {
  std::string name = escape_controls(record.file);
  if (record.member) {
    name += " (" + escape_controls(*record.member) + ")";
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
             escape_controls(record.reason) + "\n";
    case ListStatus::read_failed:
      return "vork:  Error reading " + list_name(record) + ": " +
             escape_controls(record.reason) + "\n";
    case ListStatus::out_of_memory:
      return "vork:  Out of memory reading " + list_name(record) + "\n";
    case ListStatus::diff_failed:
      return "vork:  Error applying " + list_name(record) + ": " +
             escape_controls(record.reason) + "\n";
  }
  return {};
}

// Draws the chart of the lists read and writes it to the file of --chart,
// or to standard output for "-"; false when it could not be written, or
// when --network names a network none of the lists is of (a slip of the
// hand, so nothing is written). Lists without a date are named, but are no
// failure.
bool write_chart(const Options& options, const std::vector<Record>& records) {
  const std::string& path = options.chart_file;
  const std::string share_network = options.network.value_or("");
  if (!share_network.empty()) {
    const std::vector<std::string> networks = chart_networks(records);
    if (std::none_of(networks.begin(), networks.end(),
                     [&share_network](const std::string& network) {
                       return same_network_name(network, share_network);
                     })) {
      std::string known;
      for (const std::string& network : networks) {
        known += (known.empty() ? "" : ", ") + escape_controls(network);
      }
      write_error("vork:  No dated list of the network " +
                  escape_controls(share_network) +
                  (known.empty() ? std::string(" to chart")
                                 : " to chart; the networks are " + known) +
                  "\n");
      return false;
    }
  }
  std::vector<std::string> undated;
  const std::string svg = render_chart(records, undated, share_network);
  for (const std::string& name : undated) {
    write_error("vork:  " + escape_controls(name) +
                " has no date in its header: left out of the chart\n");
  }
  if (path == "-") {
    const DescriptorWrite wrote = write_whole(STDOUT_FILENO, svg);
    if (!wrote) {
      write_error(std::string("vork:  Error writing the chart: ") +
                  (wrote.error != 0 ? std::strerror(wrote.error) : "no room") +
                  "\n");
      return false;
    }
    return true;
  }
  const std::string failure = write_chart_file(path, svg);
  if (!failure.empty()) {
    write_error("vork:  Error writing " + escape_controls(path) + ": " +
                failure + "\n");
    return false;
  }
  return true;
}

}  // namespace

void report_error(const std::string& text) { write_error(text); }

void report_failure(const Record& record) {
  write_error(failure_message(record));
}

int run_lists(const Options& options) {
  // Refused before any list is read: nothing is written.
  if (options.mode == Mode::chart) {
    const std::string refusal =
        chart_target_refusal(options.chart_file, options.operands);
    if (!refusal.empty()) {
      write_error("vork:  " + refusal + " (see vork --help)\n");
      return kExitUsage;
    }
  }
  BatchSettings settings;
  settings.jobs = options.jobs != 0 ? options.jobs : available_cores();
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
        kept.push_back(std::move(record));
      }
    }
  });
  if (options.mode == Mode::csv) {
    out.put(csv_table(kept));
  }
  if (options.mode == Mode::chart && !write_chart(options, kept)) {
    return 1;
  }
  out.flush();
  if (out.write_failed()) {
    write_error("vork:  Error writing the records\n");
    return 1;
  }
  return all_read ? 0 : 1;
}

}  // namespace vork::lists
