#include "app/nodes_run.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <any>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/list_run.h"
#include "batch/batch.h"
#include "batch/spare_texts.h"
#include "classic/console.h"
#include "nodes/node_rows.h"
#include "nodes/row_blocks.h"
#include "nodes/row_writers.h"
#include "records/record.h"
#include "register/allocator.h"

namespace vork::lists {
namespace {

constexpr unsigned kNodeJobs = 6;
constexpr int kLargeBlock = 1 << 20;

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
  // Large blocks (a list's register, a text or row block kept no longer)
  // live briefly on many threads: from the system, and back to it when
  // freed, they do not stay in every thread's heap at once. The texts and
  // row blocks are kept for the next lists apart from that, within bounds.
  mallopt(M_MMAP_THRESHOLD, kLargeBlock);
  BatchSettings settings;
  // Each list in hand holds its text and its rows, and more threads than
  // this add memory faster than speed.
  settings.jobs =
      options.jobs != 0 ? options.jobs : std::min(available_cores(), kNodeJobs);
  settings.progress_fd = ::isatty(STDERR_FILENO) == 1 ? STDERR_FILENO : -1;
  // The rows need the header and the text alone: no counts, no census.
  settings.skip_counts = true;
  const bool json = options.json_rows;
  std::random_device device;
  const std::uint64_t seed =
      (static_cast<std::uint64_t>(device()) << 32) ^ device();
  // Each worker turns the list it read into its rows; the text is not
  // needed after that.
  settings.finish_on_worker = [json, seed](Record& record) {
    if (record.status != ListStatus::ok) {
      record.text.clear();
      return;
    }
    auto rows_made = std::make_shared<nodes::RowBlocks>();
    std::uint64_t count = 0;
    {
      HeapAllocator heap;
      nodes::NodeRows rows(std::string_view(record.text), heap, seed);
      const nodes::RowWriter writer(row_list(record), json);
      nodes::NodeRow row;
      while (rows.next(row)) {
        writer.put(*rows_made, row);
        ++count;
      }
      if (rows.end() != nodes::NodeRows::End::complete) {
        // The list is in memory whole: only memory can fail here.
        record.status = ListStatus::out_of_memory;
        record.reason = "out of memory";
        rows_made->clear();
      }
    }
    // An empty file, a picture or a README reads as a list of no entries.
    if (record.status == ListStatus::ok && !record.header && count == 0) {
      record.status = ListStatus::not_a_list;
      record.reason = "neither a ;A first line nor an entry";
    }
    give_spare_text(std::move(record.text));
    record.made_bytes = rows_made->bytes();
    record.made = std::move(rows_made);
  };

  FdConsole out(STDOUT_FILENO, false);
  if (!json) {
    out.put(nodes::csv_row_header());
  }
  bool all_read = true;
  read_arguments(options.operands, settings, [&](std::vector<Record>& records) {
    for (Record& record : records) {
      if (record.status != ListStatus::ok) {
        all_read = false;
        report_failure(record);
        continue;
      }
      const auto& rows =
          std::any_cast<const std::shared_ptr<nodes::RowBlocks>&>(record.made);
      for (const std::string_view piece : rows->pieces()) {
        out.put(piece);
      }
      // The blocks go back for the lists still to come.
      record.made.reset();
    }
  });
  out.flush();
  if (out.write_failed()) {
    report_error("vork:  Error writing the rows\n");
    return 1;
  }
  return all_read ? 0 : 1;
}

}  // namespace vork::lists
