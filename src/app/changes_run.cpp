#include "app/changes_run.h"

#include <unistd.h>

#include <any>
#include <string>
#include <vector>

#include "app/list_run.h"
#include "batch/batch.h"
#include "classic/console.h"
#include "history/changes_report.h"
#include "history/list_scan.h"
#include "records/text_encoding.h"

namespace vork::lists {

int run_changes(const Options& options) {
  BatchSettings settings;
  settings.jobs = options.jobs != 0 ? options.jobs : available_cores();
  settings.progress_fd = ::isatty(STDERR_FILENO) == 1 ? STDERR_FILENO : -1;
  settings.skip_counts = true;
  // Two lists named are shown in detail, their changed entries read again
  // from their text; of more, only the entries are kept, a few bytes each.
  const bool detail = options.operands.size() == 2;
  // Two lists are each cut into stretches for threads of their own; of
  // more, the workers have a list each already.
  settings.finish_on_worker = [detail](Record& record) {
    if (record.status == ListStatus::ok) {
      record.made = history::compared_entries(record.text, detail ? 4 : 1);
    }
    if (!detail) {
      record.text = std::string();
    }
  };
  std::vector<history::ChangedList> lists;
  bool all_read = true;
  read_arguments(options.operands, settings, [&](std::vector<Record>& records) {
    for (Record& record : records) {
      if (record.status != ListStatus::ok) {
        all_read = false;
        report_failure(record);
        continue;
      }
      lists.push_back(
          {history::facts_of(record),
           {std::any_cast<history::ComparedEntries>(std::move(record.made)),
            std::move(record.text)}});
    }
  });
  history::Report report;
  if (detail && lists.size() == 2) {
    report = history::changes_report(lists[0], lists[1], options.json_rows);
  } else if (lists.size() >= 2) {
    report = history::churn_report(lists, options.network, options.json_rows);
  } else {
    report.notes.push_back("--changes needs two lists that could be read");
  }
  for (const std::string& note : report.notes) {
    report_error("vork:  " + note + "\n");
  }
  FdConsole out(STDOUT_FILENO, false);
  out.put(report.out);
  out.flush();
  if (out.write_failed()) {
    report_error("vork:  Error writing the report\n");
    return 1;
  }
  return report.found && all_read ? 0 : 1;
}

}  // namespace vork::lists
