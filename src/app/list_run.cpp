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
#include "records/census_rows.h"
#include "records/failure_text.h"
#include "records/same_list.h"
#include "records/writers.h"

namespace vork::lists {
namespace {

// Messages are best effort: there is nowhere to report that they failed.
void write_error(const std::string& text) { write_whole(STDERR_FILENO, text); }

// The message for a list that could not be read, or empty.
std::string failure_message(const Record& record) {
  const std::string text = failure_text(record);
  return text.empty() ? text : "vork:  " + text + "\n";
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
  SameLists same;
  std::vector<Record> charted;
  if (options.mode == Mode::csv) {
    out.put(csv_header());
  } else if (options.mode == Mode::census && !options.json_rows) {
    out.put(census_csv_header());
  }
  read_arguments(options.operands, settings, [&](std::vector<Record>& records) {
    for (Record& record : records) {
      if (record.status != ListStatus::ok) {
        all_read = false;
        write_error(failure_message(record));
      }
      same.name_earlier(record);
      switch (options.mode) {
        case Mode::json:
          out.put(json_line(record));
          break;
        case Mode::csv:
          out.put(csv_row(record));
          break;
        case Mode::census:
          out.put(options.json_rows ? census_json_rows(record)
                                    : census_csv_rows(record));
          break;
        default:
          charted.push_back(std::move(record));
          break;
      }
    }
  });
  // A list given twice is one point of the chart.
  if (options.mode == Mode::chart &&
      !write_chart(options, one_of_each_list(std::move(charted)))) {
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
