#include "app/list_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "chart/chart.h"
#include "classic/console.h"
#include "records/writers.h"

namespace vork::lists {
namespace {

void write_error(const std::string& text) {
  const char* data = text.data();
  std::size_t size = text.size();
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

// Writes `text` to the file `path`, replacing it; the reason when that
// failed, else empty. A file cut short by a full disk is a failure too.
std::string write_file(const std::string& path, const std::string& text) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    return std::strerror(errno);
  }
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      std::string reason = written < 0 ? std::strerror(errno) : "no room";
      ::close(fd);
      return reason;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  if (::close(fd) != 0) {
    return std::strerror(errno);
  }
  return {};
}

// Draws the chart of the lists read and writes it; false when it could not
// be written. Lists without a date are named, but are no failure.
bool write_chart(const std::string& path, const std::vector<Record>& records) {
  std::vector<std::string> undated;
  const std::string svg = render_chart(records, undated);
  for (const std::string& name : undated) {
    write_error("vork:  " + name +
                " has no date in its header: left out of the chart\n");
  }
  const std::string failure = write_file(path, svg);
  if (!failure.empty()) {
    write_error("vork:  Error writing " + path + ": " + failure + "\n");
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
  if (options.mode == Mode::chart && !write_chart(options.chart_file, kept)) {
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
