#include "app/db_run.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/list_run.h"
#include "batch/batch.h"
#include "nodes/node_rows.h"
#include "output/control_escape.h"
#include "register/allocator.h"
#include "store/node_store.h"

namespace vork::lists {
namespace {

constexpr unsigned kNodeJobs = 6;
constexpr int kLargeBlock = 1 << 20;

// Loads one list read whole; the reason when it could not be loaded.
std::string load(store::NodeStore& db, const Record& record,
                 std::uint64_t seed) {
  std::string reason;
  if (!db.begin_list(record, reason)) {
    return reason;
  }
  HeapAllocator heap;
  nodes::NodeRows rows(std::string_view(record.text), heap, seed);
  nodes::NodeRow row;
  std::uint64_t count = 0;
  while (rows.next(row)) {
    if (!db.add_node(row, reason)) {
      db.abandon_list();
      return reason;
    }
    ++count;
  }
  if (rows.end() != nodes::NodeRows::End::complete ||
      count != record.analysis.entries) {
    db.abandon_list();
    return "out of memory";
  }
  if (!db.finish_list(reason)) {
    return reason;
  }
  return {};
}

}  // namespace

int run_db(const Options& options) {
  // Each list's text and rows are large blocks that live briefly on many
  // threads: from the system, and back to it when freed, they do not stay
  // in every thread's heap at once.
  mallopt(M_MMAP_THRESHOLD, kLargeBlock);
  std::string reason;
  const std::unique_ptr<store::NodeStore> db =
      store::NodeStore::open(options.db_file, reason);
  if (!db) {
    report_error("vork:  " + escape_controls(options.db_file) + ": " + reason +
                 "\n");
    return 1;
  }
  BatchSettings settings;
  // Each list in hand holds its text and its rows, and more threads than
  // this add memory faster than speed.
  settings.jobs =
      options.jobs != 0 ? options.jobs : std::min(available_cores(), kNodeJobs);
  settings.progress_fd = ::isatty(STDERR_FILENO) == 1 ? STDERR_FILENO : -1;
  settings.keep_text = true;
  std::random_device device;
  const std::uint64_t seed =
      (static_cast<std::uint64_t>(device()) << 32) ^ device();

  bool all_loaded = true;
  read_arguments(options.operands, settings, [&](std::vector<Record>& records) {
    for (const Record& record : records) {
      if (record.status != ListStatus::ok) {
        all_loaded = false;
        report_failure(record);
        continue;
      }
      std::string why;
      const bool held = db->holds(record, why);
      if (!why.empty()) {
        all_loaded = false;
        report_error("vork:  " + escape_controls(options.db_file) + ": " + why +
                     "\n");
        continue;
      }
      if (held) {
        report_error("vork:  " + escape_controls(list_name(record)) +
                     " is in " + escape_controls(options.db_file) +
                     " already: skipped\n");
        continue;
      }
      why = load(*db, record, seed);
      if (!why.empty()) {
        all_loaded = false;
        report_error("vork:  " + escape_controls(list_name(record)) +
                     " was not loaded into " +
                     escape_controls(options.db_file) + ": " + why + "\n");
      }
    }
  });
  if (!db->finish_run(reason)) {
    report_error("vork:  " + escape_controls(options.db_file) + ": " + reason +
                 "\n");
    return 1;
  }
  return all_loaded ? 0 : 1;
}

}  // namespace vork::lists
