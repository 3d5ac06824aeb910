#include "app/nodes_run.h"

#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "app/list_run.h"
#include "batch/batch.h"
#include "classic/console.h"
#include "nodes/node_rows.h"
#include "nodes/row_writers.h"
#include "register/allocator.h"

namespace vork::lists {
namespace {

// Rows are handed to the output a few hundred kilobytes at a time.
constexpr std::size_t kOutputChunk = 256 * 1024;

nodes::RowList row_list(const Record& record) {
  nodes::RowList list{record.file, record.member, std::nullopt, std::nullopt};
  if (record.header) {
    list.network = record.header->network;
    list.date = record.header->date;
  }
  return list;
}

}  // namespace

int run_nodes(const Options& options) {
  BatchSettings settings;
  settings.jobs = options.jobs != 0 ? options.jobs : available_cores();
  settings.progress_fd = ::isatty(STDERR_FILENO) == 1 ? STDERR_FILENO : -1;
  settings.keep_text = true;
  const bool json = options.json_rows;

  std::random_device device;
  const std::uint64_t seed =
      (static_cast<std::uint64_t>(device()) << 32) ^ device();
  FdConsole out(STDOUT_FILENO, false);
  if (!json) {
    out.put(nodes::csv_row_header());
  }
  bool all_read = true;
  std::string chunk;
  read_arguments(options.operands, settings, [&](std::vector<Record>& records) {
    for (Record& record : records) {
      if (record.status != ListStatus::ok) {
        all_read = false;
        report_failure(record);
        continue;
      }
      const nodes::RowList list = row_list(record);
      MemorySource text(record.text);
      HeapAllocator heap;
      nodes::NodeRows rows(text, heap, seed);
      nodes::NodeRow row;
      while (rows.next(row)) {
        if (json) {
          nodes::put_json_row(chunk, list, row);
        } else {
          nodes::put_csv_row(chunk, list, row);
        }
        if (chunk.size() >= kOutputChunk) {
          out.put(chunk);
          chunk.clear();
        }
      }
      if (rows.end() != nodes::NodeRows::End::complete) {
        // The list was read whole once already; only memory can fail here.
        all_read = false;
        record.status = ListStatus::out_of_memory;
        report_failure(record);
      }
    }
  });
  out.put(chunk);
  out.flush();
  if (out.write_failed()) {
    report_error("vork:  Error writing the rows\n");
    return 1;
  }
  return all_read ? 0 : 1;
}

}  // namespace vork::lists
