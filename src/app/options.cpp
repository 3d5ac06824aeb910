#include "app/options.h"

#include <charconv>
#include <string_view>

#include "history/address.h"

namespace vork::lists {
namespace {

constexpr unsigned kMostJobs = 1024;

bool parse_jobs(std::string_view text, unsigned& jobs) {
  unsigned value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0 ||
      value > kMostJobs) {
    return false;
  }
  jobs = value;
  return true;
}

Options usage_error(std::string message) {
  Options options;
  options.mode = Mode::usage_error;
  options.error = std::move(message);
  return options;
}

}  // namespace

const char* const kHelpText =
    "Usage: vork NODELIST                 the report of one list on the "
    "screen\n"
    "       vork --json LIST...           one JSON record a list (JSON Lines)\n"
    "       vork --csv LIST...            one CSV row a list\n"
    "       vork --chart FILE.svg LIST... a chart of the lists over time\n"
    "       vork --rebuild LIST DIFF...   the list the diffs make of LIST\n"
    "       vork --nodes [--json] LIST... every entry of the lists as a row\n"
    "       vork --db FILE.sqlite LIST... the lists and their entries into "
    "SQLite\n"
    "       vork --history ADDRESS LIST...  the periods of one node over "
    "the lists\n"
    "       vork --find TEXT LIST...      the nodes whose name, location or "
    "sysop\n"
    "                                     holds TEXT\n"
    "       vork --changes OLD NEW        what changed from one list to the "
    "next\n"
    "       vork --changes LIST...        the counts of each week's changes "
    "(CSV)\n"
    "       vork --db FILE.sqlite --history ADDRESS | --find TEXT\n"
    "                                     the same from a database\n"
    "       vork --help | --version\n"
    "\n"
    "A LIST is a nodelist, an archive or compressed file holding one, or - "
    "for\n"
    "standard input. A weekly diff among the lists stands for the list it "
    "makes of\n"
    "the latest list before it with its first line. Options:\n"
    "  --jobs N   read with N threads (default: every core)\n"
    "  --charset latin1|cp437|utf8   how list texts above 127 are read\n"
    "  --json     JSON Lines from --nodes, --history, --find and --changes\n"
    "  --network NAME   the lists of one network alone\n"
    "A file whose name begins with -- is named ./--NAME.\n";

Options parse_options(int argc, const char* const* argv) {
  Options options;
  bool nodes = false;
  // --history, --find and --changes: which were given.
  int history_faces = 0;
  Mode history_mode = Mode::history;
  bool json_with_db = false;
  int at = 1;
  const auto set_mode = [&options](Mode mode) {
    if (options.mode != Mode::classic && options.mode != mode) {
      return false;
    }
    options.mode = mode;
    return true;
  };
  while (at < argc) {
    const std::string_view argument = argv[at];
    if (!argument.starts_with("--")) {
      break;
    }
    ++at;
    if (argument == "--") {
      break;
    }
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const bool has_value = equals != std::string_view::npos;
    // The value of an option that takes one: after "=" or the next argument.
    const auto value = [&](std::string_view& text) {
      if (has_value) {
        text = argument.substr(equals + 1);
        return true;
      }
      if (at < argc) {
        text = argv[at++];
        return true;
      }
      return false;
    };
    std::string_view text;
    if (name == "--help" && !has_value) {
      Options help;
      help.mode = Mode::help;
      return help;
    }
    if (name == "--version" && !has_value) {
      Options version;
      version.mode = Mode::version;
      return version;
    }
    if ((name == "--json" || name == "--csv" || name == "--rebuild") &&
        !has_value) {
      const Mode mode = name == "--json"  ? Mode::json
                        : name == "--csv" ? Mode::csv
                                          : Mode::rebuild;
      // --db --json is a question of a database in JSON, if --history or
      // --find asks one.
      if (mode == Mode::json && options.mode == Mode::db) {
        json_with_db = true;
      } else if (!set_mode(mode)) {
        return usage_error("choose one of --json, --csv, --chart, --rebuild");
      }
    } else if (name == "--chart") {
      if (!value(text) || text.empty()) {
        return usage_error("--chart needs the name of the SVG file to write");
      }
      if (!set_mode(Mode::chart)) {
        return usage_error("choose one of --json, --csv, --chart, --rebuild");
      }
      options.chart_file = std::string(text);
    } else if (name == "--db") {
      if (!value(text) || text.empty()) {
        return usage_error("--db needs the name of the SQLite file to load");
      }
      if (options.mode == Mode::json) {
        json_with_db = true;
        options.mode = Mode::classic;
      }
      if (!set_mode(Mode::db)) {
        return usage_error("--db goes with no other face");
      }
      options.db_file = std::string(text);
    } else if (name == "--charset") {
      if (!value(text) || !(options.charset = charset_named(text))) {
        return usage_error("--charset is one of latin1, cp437, utf8");
      }
    } else if (name == "--history") {
      if (!value(text) || !history::parse_address(text)) {
        return usage_error("--history needs an address, " +
                           std::string(history::kAddressForm));
      }
      options.address = std::string(text);
      history_mode = Mode::history;
      ++history_faces;
    } else if (name == "--find") {
      if (!value(text) || text.empty()) {
        return usage_error("--find needs the text to look for");
      }
      options.find_text = std::string(text);
      history_mode = Mode::find;
      ++history_faces;
    } else if (name == "--changes" && !has_value) {
      history_mode = Mode::changes;
      ++history_faces;
    } else if (name == "--network") {
      if (!value(text) || text.empty()) {
        return usage_error("--network needs the name of a network");
      }
      options.network = std::string(text);
    } else if (name == "--nodes" && !has_value) {
      nodes = true;
    } else if (name == "--jobs") {
      if (!value(text) || !parse_jobs(text, options.jobs)) {
        return usage_error("--jobs needs a number of threads from 1 to 1024");
      }
    } else {
      return usage_error("unknown option " + std::string(argument));
    }
  }
  for (; at < argc; ++at) {
    options.operands.emplace_back(argv[at]);
  }
  if (history_faces > 1 || (history_faces == 1 && nodes)) {
    return usage_error("choose one of --history, --find, --changes, --nodes");
  }
  if (options.network && history_faces == 0) {
    return usage_error("--network goes with --history, --find or --changes");
  }
  if (json_with_db && history_faces != 1) {
    return usage_error("--db goes with no other face");
  }
  if (history_faces == 1) {
    const bool from_db = options.mode == Mode::db;
    if (options.mode != Mode::classic && options.mode != Mode::json &&
        !(from_db && history_mode != Mode::changes)) {
      return usage_error(history_mode == Mode::changes
                             ? "--changes goes with --json alone"
                             : "--history and --find go with --json and --db "
                               "alone");
    }
    if (from_db && !options.operands.empty()) {
      return usage_error("--db FILE with --history or --find takes no list");
    }
    if (!from_db && options.operands.empty()) {
      return usage_error("no list named");
    }
    if (!from_db) {
      options.db_file.clear();
    }
    options.json_rows = options.mode == Mode::json || json_with_db;
    options.mode = history_mode;
    return options;
  }
  if (nodes) {
    if (options.mode != Mode::classic && options.mode != Mode::json) {
      return usage_error("--nodes goes with --json alone");
    }
    options.json_rows = options.mode == Mode::json;
    options.mode = Mode::nodes;
  }
  const bool needs_lists =
      options.mode == Mode::json || options.mode == Mode::nodes ||
      options.mode == Mode::csv || options.mode == Mode::chart;
  if (needs_lists && options.operands.empty()) {
    return usage_error("no list named");
  }
  return options;
}

}  // namespace vork::lists
