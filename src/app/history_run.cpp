/*
 * Reports what the lists hold at one address, or which entries hold a text, from list files or
 * from a database. Both runs fill two vectors that must stay in step, the facts of each list and
 * what was found in it, and end in put_report. With files, scan_lists has the workers shrink every
 * list to a payload, which a callback then decodes in argument order. With a database,
 * database_entries runs the query and pairs each entry with the index of its list.
 */
#include "app/history_run.h"

#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/list_run.h"
#include "batch/batch.h"
#include "batch/spare_texts.h"
#include "classic/console.h"
#include "history/find_report.h"
#include "history/history_report.h"
#include "history/list_scan.h"
#include "records/text_encoding.h"
#include "store/node_queries.h"

namespace vork::lists {
namespace {

// A list inside an archive is named "FILE (MEMBER)", any other by its file alone.
history::ListFacts facts_of(const store::NodeQueries::List& list) {
  return {list.member ? list.file + " (" + *list.member + ")" : list.file,
          list.network, list.date};
}

BatchSettings settings_for(const Options& options) {
  BatchSettings settings;
  settings.jobs = options.jobs != 0 ? options.jobs : available_cores();
  // Progress gets a real descriptor only when standard error is a terminal.
  settings.progress_fd = ::isatty(STDERR_FILENO) == 1 ? STDERR_FILENO : -1;
  settings.skip_counts = true;
  return settings;
}

// Each list's text turned by `scan` on its worker into what the report
// needs of it; `take` gets the lists read, in argument order. False when a
// list could not be read.
bool scan_lists(const Options& options,
                std::function<std::string(std::string_view)> scan,
                const std::function<void(const Record&)>& take) {
  BatchSettings settings = settings_for(options);
  // One `scan` serves all the workers, so it must not change state that calls share; the callers'
  // lambdas capture the address or needle by value.
  settings.finish_on_worker = [scan = std::move(scan)](Record& record) {
    // The scan reads a view of record.text, so it has to finish before that text is given away.
    // Afterwards record.text carries the payload, and `take` must decode it rather than read it as
    // a list.
    std::string payload =
        record.status == ListStatus::ok ? scan(record.text) : std::string();
    give_spare_text(std::move(record.text));
    record.text = std::move(payload);
  };
  bool all_read = true;
  read_arguments(options.operands, settings, [&](std::vector<Record>& records) {
    for (const Record& record : records) {
      // A list that could not be read never reaches `take`, so it gets no place in the caller's
      // vectors and shows only in the returned value.
      if (record.status != ListStatus::ok) {
        all_read = false;
        report_failure(record);
        continue;
      }
      take(record);
    }
  });
  return all_read;
}

using EntryQuery =
    std::function<bool(store::NodeQueries&,
                       std::vector<store::NodeQueries::Entry>&, std::string&)>;

// The lists of the database, and the entries `query` finds in it, each
// with where its list stands among the lists; false, said on standard
// error, when the database cannot be read.
bool database_entries(
    const Options& options, const EntryQuery& query,
    std::vector<history::ListFacts>& facts,
    std::vector<std::pair<std::size_t, store::NodeQueries::Entry>>& found) {
  std::string reason;
  const std::unique_ptr<store::NodeQueries> db =
      store::NodeQueries::open(options.db_file, reason);
  std::vector<store::NodeQueries::List> lists;
  std::vector<store::NodeQueries::Entry> entries;
  // The chain stops at the first step that fails, so the query never runs without a database and
  // `reason` is the one that step gave.
  if (!db || !db->lists(lists, reason) || !query(*db, entries, reason)) {
    report_error("vork:  " + options.db_file + ": " + reason + "\n");
    return false;
  }
  std::map<std::int64_t, std::size_t> index;
  for (const store::NodeQueries::List& list : lists) {
    // The index is taken before the push, so it is the place the facts are about to get. Lists
    // with ids 7 and 9 land at 0 and 1 when `facts` starts empty.
    index[list.id] = facts.size();
    facts.push_back(facts_of(list));
  }
  for (store::NodeQueries::Entry& entry : entries) {
    // at() throws for an entry whose list is not among those read, where operator[] would quietly
    // file it under the first list.
    found.emplace_back(index.at(entry.list_id), std::move(entry));
  }
  return true;
}

// Writes the report; its status: 0 when it found what was asked and every
// list was read.
int put_report(const history::Report& report, bool all_read) {
  // Notes go to standard error, so standard output carries the report alone.
  for (const std::string& note : report.notes) {
    report_error("vork:  " + note + "\n");
  }
  FdConsole out(STDOUT_FILENO, false);
  out.put(report.out);
  // Flushing before the test lets write_failed take in the end of the report as well.
  out.flush();
  if (out.write_failed()) {
    report_error("vork:  Error writing the report\n");
    return 1;
  }
  return report.found && all_read ? 0 : 1;
}

}  // namespace

int run_history(const Options& options) {
  // The optional is dereferenced unchecked: options.address must be known to parse before this is
  // called.
  const history::Address address = *history::parse_address(options.address);
  std::vector<history::ListFacts> facts;
  std::vector<std::optional<history::EntryTexts>> entries;
  bool all_read = true;
  if (!options.db_file.empty()) {
    std::vector<std::pair<std::size_t, store::NodeQueries::Entry>> found;
    const auto at = [&address](store::NodeQueries& db,
                               std::vector<store::NodeQueries::Entry>& out,
                               std::string& reason) {
      return db.entries_at(address.text(), out, reason);
    };
    if (!database_entries(options, at, facts, found)) {
      return 1;
    }
    // Lists without the address keep an empty optional, so the report still sees them. Should two
    // entries name the same list, the later one stays.
    entries.resize(facts.size());
    for (auto& [list, entry] : found) {
      entries[list] = std::move(entry.texts);
    }
  } else {
    all_read = scan_lists(
        options,
        [address](std::string_view text) {
          return history::history_payload(text, address);
        },
        [&](const Record& record) {
          // Both vectors grow by one for each list read, which keeps their indexes equal.
          facts.push_back(history::facts_of(record));
          entries.push_back(history::listed_at(record.text));
        });
  }
  return put_report(history::history_report(facts, entries, address,
                                            options.network, options.json_rows),
                    all_read);
}

int run_find(const Options& options) {
  // The needle is folded once here and each field is folded before the search, so both sides
  // compare in the same form.
  const std::string needle = history::folded(options.find_text);
  std::vector<history::ListFacts> facts;
  std::vector<std::vector<history::FindHit>> hits;
  bool all_read = true;
  if (!options.db_file.empty()) {
    std::vector<std::pair<std::size_t, store::NodeQueries::Entry>> found;
    const auto holding = [&needle](store::NodeQueries& db,
                                   std::vector<store::NodeQueries::Entry>& out,
                                   std::string& reason) {
      return db.entries_holding(needle, out, reason);
    };
    if (!database_entries(options, holding, facts, found)) {
      return 1;
    }
    hits.resize(facts.size());
    // An entry gives one hit for each field that holds the needle: found in both name and
    // location, it is listed twice. The hit keeps the field's text as stored, not the folded form,
    // and the stored address must parse.
    for (const auto& [list, entry] : found) {
      for (const std::size_t field :
           {history::kName, history::kLocation, history::kSysop}) {
        if (history::folded(entry.texts[field]).find(needle) !=
            std::string::npos) {
          hits[list].push_back({*history::parse_address(entry.address), field,
                                entry.texts[field]});
        }
      }
    }
  } else {
    all_read = scan_lists(
        options,
        [needle](std::string_view text) {
          return history::find_payload(text, needle);
        },
        [&](const Record& record) {
          facts.push_back(history::facts_of(record));
          hits.push_back(history::hits_in(record.text));
        });
  }
  return put_report(history::find_report(facts, hits, options.find_text,
                                         options.network, options.json_rows),
                    all_read);
}

}  // namespace vork::lists
