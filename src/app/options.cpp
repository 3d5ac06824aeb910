#include "app/options.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "output/control_escape.h"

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

// The overview's first lines and the faces' own helps. A new face is one
// more row: the parser (for a face without a value), the overview, the
// usage errors and the help test go by this table. The completion script
// needs its own line for it, which its test holds to this help.
constexpr Face kFaces[] = {
    {Mode::classic, "", "NODELIST", "the report of one list on the screen", ""},
    {Mode::json, "--json", "--json LIST...",
     "one JSON record a list (JSON Lines)",
     "Usage: vork --json [--jobs N] [--charset C] LIST...\n"
     "\n"
     "Prints one record for each LIST on standard output, a JSON object on a\n"
     "line of its own, in the order of the arguments: the list's header and\n"
     "its CRC check, its lines, entries and duplicates, the report's counts\n"
     "and percentages, its entries by keyword and place, and the census of\n"
     "its speeds, flags and zones. A file that is no nodelist is a failure;\n"
     "a list given twice is read twice, and the second record says so.\n"
     "A LIST is a nodelist, an archive or compressed file holding one, or -\n"
     "for standard input; a weekly diff stands for the list it makes.\n"
     "A list that cannot be read gets a record with its status and a message\n"
     "on standard error; the others are still read.\n"
     "\n"
     "Options:\n"
     "  --jobs N     read N lists at once, 1 to 1024 (default: one a core)\n"
     "  --charset C  read bytes above 127 as latin1 (the default), cp437\n"
     "               or utf8\n"
     "\n"
     "Example:\n"
     "  vork --json NODELIST.* > lists.jsonl\n"
     "\n"
     "Exit status: 0 every list was read, 1 one was not, 2 a usage error.\n"
     "The fields of a record are in the manual: man vork.\n"},
    {Mode::csv, "--csv", "--csv LIST...", "one CSV row a list",
     "Usage: vork --csv [--jobs N] [--charset C] LIST...\n"
     "\n"
     "Prints the records of --json as CSV (RFC 4180) on standard output: one\n"
     "header row, then one row for each LIST in the order of the arguments:\n"
     "the record's fields, the report's 21 counts and the entries by keyword\n"
     "and place. The columns are the same for every run; the census of\n"
     "speeds, flags and zones is given by --census.\n"
     "A LIST is a nodelist, an archive or compressed file holding one, or -\n"
     "for standard input; a weekly diff stands for the list it makes.\n"
     "\n"
     "Options:\n"
     "  --jobs N     read N lists at once, 1 to 1024 (default: one a core)\n"
     "  --charset C  read bytes above 127 as latin1 (the default), cp437\n"
     "               or utf8\n"
     "\n"
     "Example:\n"
     "  vork --csv NODELIST.* > lists.csv\n"
     "\n"
     "Exit status: 0 every list was read, 1 one was not, 2 a usage error.\n"
     "The columns are in the manual: man vork.\n"},
    {Mode::census, "--census", "--census [--json] LIST...",
     "the census of the lists, a row a key",
     "Usage: vork --census [--json] [--jobs N] [--charset C] LIST...\n"
     "\n"
     "Prints the census of each LIST on standard output in long form, one\n"
     "row for each speed text, flag and zone of the list's counted entries\n"
     "and how many have it: file, member, kind (speed, flag or zone), key\n"
     "and count, lists in the order of the arguments. Keys are trimmed of\n"
     "blanks; speeds come in the order of their number. CSV (RFC 4180) with\n"
     "one header row, or with --json one JSON object a line.\n"
     "A LIST is a nodelist, an archive or compressed file holding one, or -\n"
     "for standard input; a weekly diff stands for the list it makes.\n"
     "\n"
     "Options:\n"
     "  --json       JSON Lines instead of CSV\n"
     "  --jobs N     read N lists at once, 1 to 1024 (default: one a core)\n"
     "  --charset C  read bytes above 127 as latin1 (the default), cp437\n"
     "               or utf8\n"
     "\n"
     "Example:\n"
     "  vork --census NODELIST.* > census.csv\n"
     "\n"
     "Exit status: 0 every list was read, 1 one was not, 2 a usage error.\n"},
    {Mode::chart, "--chart", "--chart FILE.svg LIST...",
     "a chart of the lists over time",
     "Usage: vork --chart FILE.svg [--jobs N] [--charset C] LIST...\n"
     "\n"
     "Draws the lists over time as one SVG picture of 1200 by 800 into\n"
     "FILE.svg, replacing it, and prints nothing on standard output: on top\n"
     "the counted entries of each network, below the share of them that ran\n"
     "2400 and 9600 bps, HST, PEP, v.32, v.32bis, v.42bis, V.FC and V.34 or\n"
     "were internet nodes. Lists are placed by the date in their header; one\n"
     "without a date is named on standard error and left out.\n"
     "A LIST is a nodelist, an archive or compressed file holding one, or -\n"
     "for standard input; a weekly diff stands for the list it makes.\n"
     "\n"
     "Options:\n"
     "  --chart FILE.svg   the picture to write (also --chart=FILE.svg)\n"
     "  --jobs N           read N lists at once, 1 to 1024\n"
     "                     (default: one a core)\n"
     "  --charset C        read bytes above 127 as latin1 (the default),\n"
     "                     cp437 or utf8\n"
     "\n"
     "Example:\n"
     "  vork --chart trend.svg NODELIST.*\n"
     "\n"
     "Exit status: 0 every list was read and the chart written, 1 a list\n"
     "was not read (the chart is drawn from the others) or the chart was not\n"
     "written, 2 a usage error.\n"},
    {Mode::rebuild, "--rebuild", "--rebuild LIST DIFF...",
     "the list the diffs make of LIST",
     "Usage: vork --rebuild LIST DIFF... > OUT\n"
     "\n"
     "Applies the first weekly diff (NODEDIFF) to LIST, each later one to the\n"
     "list the one before it made, and writes the last list to standard\n"
     "output, each line ended CR LF and a byte 26 after the last. Each list\n"
     "made is checked against the CRC its first line states.\n"
     "It takes no options.\n"
     "\n"
     "Example:\n"
     "  vork --rebuild NODELIST.003 NODEDIFF.010 NODEDIFF.017 > NODELIST.017\n"
     "\n"
     "Exit status: 0 the list was written and every CRC matched, 1 a CRC did\n"
     "not match (the list is written all the same) or a diff could not be\n"
     "applied (nothing is written), 2 fewer than a list and a diff named.\n"},
    {Mode::nodes, "--nodes", "--nodes [--json] LIST...",
     "every entry of the lists as a row",
     "Usage: vork --nodes [--json] [--jobs N] [--charset C] LIST...\n"
     "\n"
     "Prints every entry of each LIST as a row on standard output, in list\n"
     "order, lists in the order of the arguments: the list's file, member,\n"
     "network and date, the entry's line, keyword, zone, region, net, node\n"
     "and address as the nodelist standard sets them, its fields as written,\n"
     "and whether its phone repeats an earlier entry's. CSV (RFC 4180) with\n"
     "one header row, or with --json one JSON object a line.\n"
     "A LIST is a nodelist, an archive or compressed file holding one, or -\n"
     "for standard input; a weekly diff stands for the list it makes.\n"
     "\n"
     "Options:\n"
     "  --json       JSON Lines instead of CSV\n"
     "  --jobs N     read N lists at once, 1 to 1024 (default: up to 6)\n"
     "  --charset C  read bytes above 127 as latin1 (the default), cp437\n"
     "               or utf8\n"
     "\n"
     "Example:\n"
     "  vork --nodes NODELIST.* > nodes.csv\n"
     "\n"
     "Exit status: 0 every list was read, 1 one was not, 2 a usage error.\n"
     "The columns are in the manual: man vork.\n"},
    {Mode::db, "--db", "--db FILE.sqlite LIST...",
     "the lists and their entries into SQLite",
     "Usage: vork --db FILE.sqlite [--jobs N] [--charset C] LIST...\n"
     "\n"
     "Loads each LIST and its entries into the SQLite database FILE.sqlite,\n"
     "making it when there is no such file: a row in the table lists, its\n"
     "entries in nodes, its census in census. Each list goes in whole or not\n"
     "at all; a list that is there already is skipped, and said so on\n"
     "standard error. A file that is not a vork database is left alone.\n"
     "A LIST is a nodelist, an archive or compressed file holding one, or -\n"
     "for standard input; a weekly diff stands for the list it makes.\n"
     "\n"
     "Options:\n"
     "  --db FILE.sqlite  the database (also --db=FILE.sqlite)\n"
     "  --jobs N          read N lists at once, 1 to 1024 (default: up to 6)\n"
     "  --charset C       read bytes above 127 as latin1 (the default),\n"
     "                    cp437 or utf8\n"
     "\n"
     "Example:\n"
     "  vork --db fidonet.sqlite NODELIST.*\n"
     "\n"
     "Exit status: 0 every list was loaded or skipped, 1 one was not or the\n"
     "file is no vork database, 2 a usage error.\n"
     "The schema is in the manual: man vork.\n"},
};

constexpr std::string_view kOverviewTail =
    "       vork [FACE] --help | --version\n"
    "\n"
    "A LIST is a nodelist, an archive or compressed file holding one, or\n"
    "- for standard input. A weekly diff among the lists stands for the\n"
    "list it makes of the list among them with its first line.\n"
    "\n"
    "Options:\n"
    "  --jobs N    read with N threads, 1 to 1024 (default: every core)\n"
    "  --charset C read list bytes above 127 as latin1 (the default), cp437\n"
    "              or utf8, for every face\n"
    "  --help      this overview; after a face, that face's own help\n"
    "              (vork --json --help)\n"
    "  --version   the version\n"
    "\n"
    "A file whose name begins with -- is named ./--NAME. The manual\n"
    "(man vork) has every option, status and message.\n";

// The overview: a line for each face, its synopsis in a column of its own.
std::string overview() {
  std::size_t width = 0;
  for (const Face& face : kFaces) {
    width = std::max(width, face.synopsis.size());
  }
  std::string text;
  for (const Face& face : kFaces) {
    text += text.empty() ? "Usage: vork " : "       vork ";
    text += face.synopsis;
    text.append(width + 2 - face.synopsis.size(), ' ');
    text += face.summary;
    text += '\n';
  }
  text += kOverviewTail;
  return text;
}

// The face `name` chooses, or null.
const Face* face_named(std::string_view name) {
  for (const Face& face : kFaces) {
    if (!face.option.empty() && face.option == name) {
      return &face;
    }
  }
  return nullptr;
}

// The usage error for two faces at once: "choose one of --json, ...".
std::string choose_one() {
  std::string text = "choose one of ";
  std::string_view separator;
  for (const Face& face : kFaces) {
    if (!face.option.empty()) {
      text += separator;
      text += face.option;
      separator = ", ";
    }
  }
  return text;
}

}  // namespace

std::span<const Face> faces() { return kFaces; }

std::string help_text(Mode face) {
  for (const Face& known : kFaces) {
    if (known.mode == face && !known.help.empty()) {
      return std::string(known.help);
    }
  }
  return overview();
}

Options parse_options(int argc, const char* const* argv) {
  Options options;
  bool nodes = false;
  bool census = false;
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
      // The help of the face chosen so far: vork --json --help.
      Options help;
      help.mode = Mode::help;
      help.help_for = nodes    ? Mode::nodes
                      : census ? Mode::census
                               : options.mode;
      return help;
    }
    if (name == "--version" && !has_value) {
      Options version;
      version.mode = Mode::version;
      return version;
    }
    // No option's value is --help: vork --chart --help asks for the
    // chart's help (a file so named is ./--help).
    const bool help_follows =
        !has_value && at < argc && std::string_view(argv[at]) == "--help";
    const Face* face = face_named(name);
    if (name == "--nodes" && !has_value) {
      // A face of its own that --json turns into JSON Lines.
      nodes = true;
    } else if (name == "--census" && !has_value) {
      // Like --nodes, rows that --json turns into JSON Lines.
      census = true;
    } else if (face != nullptr && face->mode != Mode::chart &&
               face->mode != Mode::db && !has_value) {
      if (!set_mode(face->mode)) {
        return usage_error(choose_one());
      }
    } else if (name == "--chart") {
      if (!help_follows && (!value(text) || text.empty())) {
        return usage_error("--chart needs the name of the SVG file to write");
      }
      if (!set_mode(Mode::chart)) {
        return usage_error(choose_one());
      }
      options.chart_file = std::string(text);
    } else if (name == "--db") {
      if (!help_follows && (!value(text) || text.empty())) {
        return usage_error("--db needs the name of the SQLite file to load");
      }
      if (!set_mode(Mode::db)) {
        return usage_error(choose_one());
      }
      options.db_file = std::string(text);
    } else if (name == "--charset") {
      if (!help_follows &&
          (!value(text) || !(options.charset = charset_named(text)))) {
        return usage_error("--charset is one of latin1, cp437, utf8");
      }
    } else if (name == "--jobs") {
      if (!help_follows && (!value(text) || !parse_jobs(text, options.jobs))) {
        return usage_error("--jobs needs a number of threads from 1 to 1024");
      }
    } else {
      return usage_error("unknown option " + escape_controls(argument));
    }
  }
  for (; at < argc; ++at) {
    options.operands.emplace_back(argv[at]);
  }
  if (nodes && census) {
    return usage_error(choose_one());
  }
  if (nodes || census) {
    if (options.mode != Mode::classic && options.mode != Mode::json) {
      return usage_error(nodes ? "--nodes goes with --json alone"
                               : "--census goes with --json alone");
    }
    options.json_rows = options.mode == Mode::json;
    options.mode = nodes ? Mode::nodes : Mode::census;
  }
  const bool needs_lists =
      options.mode == Mode::json || options.mode == Mode::csv ||
      options.mode == Mode::census || options.mode == Mode::nodes ||
      options.mode == Mode::db || options.mode == Mode::chart;
  if (needs_lists && options.operands.empty()) {
    return usage_error("no list named");
  }
  return options;
}

}  // namespace vork::lists
