#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/text_encoding.h"

namespace vork::lists {

enum class Mode {
  classic,
  json,
  csv,
  census,
  chart,
  rebuild,
  nodes,
  db,
  make_diff,
  check,
  history,
  find,
  changes,
  help,
  version,
  usage_error
};

// What the command line asks for. The classic run keeps its own command
// line: anything that does not begin with "--" goes to it untouched.
struct Options {
  Mode mode = Mode::classic;
  unsigned jobs = 0;  // 0: every core
  std::string chart_file;
  std::string db_file;      // --db
  bool check_json = false;  // --check --json: one JSON object a problem
  std::vector<std::string> operands;
  std::string error;  // for a usage error
  // For Mode::help: the face whose help is asked for (classic: the
  // overview of every face).
  Mode help_for = Mode::classic;
  // --charset: how list texts above 127 are read, for every face.
  std::optional<Charset> charset;
  // --nodes and --census: their rows as CSV, or with --json JSON Lines.
  bool json_rows = false;
  // --history ADDRESS (a valid one), --find TEXT, and --network NAME for
  // them and --changes; with --db FILE they read the database.
  std::string address;
  std::string find_text;
  std::optional<std::string> network;
};

Options parse_options(int argc, const char* const* argv);

// One face of the command line: the option that chooses it, its line in
// the overview of vork --help, and its own help. The classic run is the
// face without an option.
struct Face {
  Mode mode;
  std::string_view option;
  std::string_view synopsis;
  std::string_view summary;
  std::string_view help;
};

std::span<const Face> faces();

// The text of --help for `face`: the overview for Mode::classic, else the
// face's own help.
std::string help_text(Mode face);

}  // namespace vork::lists
