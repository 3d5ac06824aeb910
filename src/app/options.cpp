/*
 * Turns the command line into one Options value and makes the help texts, both from a single table
 * of faces. parse_options walks the leading options once, collecting the chosen face in
 * options.mode and in a few local flags, takes the remaining arguments as operands, and settles
 * only then which combinations are allowed, so that options may come in either order. Errors,
 * --help and --version come back as an Options with a mode of its own; nothing is printed or
 * opened here. For a help request the mode to explain is left in help_for, which help_text takes
 * to find that face's text or fall back to the overview.
 */
#include "app/options.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "history/address.h"
#include "output/control_escape.h"

namespace vork::lists {
namespace {

// The limit is also written out as 1024 in the helps, in the overview's tail and in the usage
// error of --jobs, so a change here needs those texts changed too.
constexpr unsigned kMostJobs = 1024;

// Takes a whole number from 1 to kMostJobs with nothing before or after it; `jobs` is written only
// on success. Zero is refused because 0 in Options::jobs means that no number was given, and the
// runners then choose their own default.
bool parse_jobs(std::string_view text, unsigned& jobs) {
  unsigned value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit and still reports success, so "8x"
  // gives 8 with `end` at the x: comparing `end` with the end of the text is what refuses it. A
  // number too large for unsigned comes back as an error, and so do an empty text, "+8" and "-1".
  if (error != std::errc() || end != text.data() + text.size() || value == 0 ||
      value > kMostJobs) {
    return false;
  }
  jobs = value;
  return true;
}

// Starts from fresh Options, so nothing parsed before the error travels with it: a caller sees the
// mode, the message and defaults.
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
     "A folder stands for the lists in it and in its subfolders.\n"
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
     "A folder stands for the lists in it and in its subfolders.\n"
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
     "Usage: vork --chart FILE.svg [--network NAME] [--jobs N] [--charset C]\n"
     "       LIST...\n"
     "\n"
     "Draws the lists over time as one SVG picture of 1200 by 800 into\n"
     "FILE.svg, replacing it, and prints nothing on standard output: on top\n"
     "the counted entries of each network, below the share of them that ran\n"
     "2400 and 9600 bps, HST, PEP, v.32, v.32bis, v.42bis, V.FC and V.34 or\n"
     "were internet nodes, of the network with the largest list. Lists are\n"
     "placed by the date in their header; one without a date is named on\n"
     "standard error and left out.\n"
     "A LIST is a nodelist, an archive or compressed file holding one, or -\n"
     "for standard input; a weekly diff stands for the list it makes.\n"
     "A folder stands for the lists in it and in its subfolders.\n"
     "\n"
     "Options:\n"
     "  --chart FILE.svg   the picture to write (also --chart=FILE.svg)\n"
     "  --network NAME     the network whose shares are shown, as its lists'\n"
     "                     headers name it (case aside), e.g. --network "
     "tqwNet\n"
     "  --jobs N           read N lists at once, 1 to 1024\n"
     "                     (default: one a core)\n"
     "  --charset C        read bytes above 127 as latin1 (the default),\n"
     "                     cp437 or utf8\n"
     "\n"
     "Example:\n"
     "  vork --chart trend.svg NODELIST.*\n"
     "\n"
     "Exit status: 0 every list was read and the chart written, 1 a list\n"
     "was not read (the chart is drawn from the others), the chart was not\n"
     "written or no list is of the --network named, 2 a usage error.\n"},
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
     "A folder stands for the lists in it and in its subfolders.\n"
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
     "A folder stands for the lists in it and in its subfolders.\n"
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
    {Mode::make_diff, "--make-diff", "--make-diff OLD NEW",
     "the weekly diff that turns OLD into NEW",
     "Usage: vork --make-diff OLD NEW > NODEDIFF.nnn\n"
     "\n"
     "Writes the weekly diff (NODEDIFF) that turns the list OLD into the list\n"
     "NEW to standard output: OLD's first line, then the commands A, C and D\n"
     "with the lines they add, each line ended CR LF and no byte 26 after the\n"
     "last. It is a shortest diff of the lines, compared without their line\n"
     "ends; vork --rebuild OLD NODEDIFF.nnn gives NEW back.\n"
     "OLD and NEW are nodelists, archives or compressed files holding one, or\n"
     "- for standard input (one of them).\n"
     "It takes no options.\n"
     "\n"
     "Example:\n"
     "  vork --make-diff NODELIST.003 NODELIST.010 > NODEDIFF.010\n"
     "\n"
     "Exit status: 0 the diff was written, 1 a list could not be read\n"
     "(nothing is written) or the diff not written, 2 not two lists named.\n"},
    {Mode::check, "--check", "--check [--json] LIST...",
     "check lists against the nodelist standard",
     "Usage: vork --check [--json] LIST...\n"
     "\n"
     "Checks each LIST against the nodelist standard (FTS-5000) and prints\n"
     "each problem with its line, as a compiler does:\n"
     "  FILE:LINE: error|warning: RULE: message\n"
     "then a line for each list with its errors, warnings and entries. A diff\n"
     "(NODEDIFF) is checked as a diff: its first line and its commands.\n"
     "A LIST is a nodelist, an archive or compressed file holding one, or -\n"
     "for standard input. The rules are in the manual: man vork.\n"
     "\n"
     "Options:\n"
     "  --json   one JSON object a problem, and one a list for its summary\n"
     "\n"
     "Example:\n"
     "  vork --check NODELIST.010\n"
     "\n"
     "Exit status: 0 no list has an error (warnings allowed), 1 one has or\n"
     "could not be read, 2 a usage error.\n"},
    {Mode::history, "--history", "--history ADDRESS LIST...",
     "the periods of one node over the lists",
     "Usage: vork --history ADDRESS [--json] [--network NAME] LIST...\n"
     "       vork --db FILE.sqlite --history ADDRESS [--json] [--network "
     "NAME]\n"
     "\n"
     "Prints the periods of one address (Z:N/F, or N/F for lists without\n"
     "zones) over the lists in the order of their dates: runs of consecutive\n"
     "lists that give it the same keyword, name, location, sysop, phone,\n"
     "speed and flags, the fields that changed marked with a star, and the\n"
     "lists that miss it. The lists of one network are followed: the one\n"
     "--network names, or the one whose lists hold the address most often.\n"
     "Undated lists, and a second list of a network and date, are named on\n"
     "standard error and left out. With --db, the lists of the database.\n"
     "\n"
     "Options:\n"
     "  --json          one JSON record a period\n"
     "  --network NAME  the lists of that network alone\n"
     "  --db FILE       ask a database --db loaded instead of lists\n"
     "  --jobs N        read N lists at once, 1 to 1024 (default: one a core)\n"
     "  --charset C     read bytes above 127 as latin1 (the default), cp437\n"
     "                  or utf8\n"
     "\n"
     "Example:\n"
     "  vork --history 2:5020/1 NODELIST.*\n"
     "\n"
     "Exit status: 0 the address was found and every list read, 1 it was\n"
     "found in none or a list was not read, 2 a usage error.\n"},
    {Mode::find, "--find", "--find TEXT LIST...",
     "the nodes by name, location or sysop",
     "Usage: vork --find TEXT [--json] [--network NAME] LIST...\n"
     "       vork --db FILE.sqlite --find TEXT [--json] [--network NAME]\n"
     "\n"
     "Prints the addresses whose name, location or sysop holds TEXT, letter\n"
     "case ignored and an underscore in a list matching a blank in TEXT: one\n"
     "line for each address, field and text, with the first and last date\n"
     "it was listed so and the number of lists. With --db, the lists of the\n"
     "database.\n"
     "\n"
     "Options:\n"
     "  --json          one JSON record a line\n"
     "  --network NAME  the lists of that network alone\n"
     "  --db FILE       ask a database --db loaded instead of lists\n"
     "  --jobs N        read N lists at once, 1 to 1024 (default: one a core)\n"
     "  --charset C     read bytes above 127 as latin1 (the default), cp437\n"
     "                  or utf8\n"
     "\n"
     "Example:\n"
     "  vork --find \"St Louis\" NODELIST.*\n"
     "\n"
     "Exit status: 0 something was found and every list read, 1 nothing was\n"
     "or a list was not read, 2 a usage error.\n"},
    {Mode::changes, "--changes", "--changes OLD NEW | LIST...",
     "what changed from one list to the next",
     "Usage: vork --changes [--json] OLD NEW\n"
     "       vork --changes [--json] [--network NAME] LIST...\n"
     "\n"
     "With two lists, prints what changed from OLD to NEW: a summary of the\n"
     "addresses added, removed and changed, in all, by zone and by region,\n"
     "then each of them, with the fields that changed. With more, prints one\n"
     "CSV row for each pair of consecutive lists of one network in date\n"
     "order: the network, the date, the addresses added, removed and\n"
     "changed, and the entries. Lists of two networks are not compared.\n"
     "\n"
     "Options:\n"
     "  --json          JSON Lines: a summary record, then one a change\n"
     "  --network NAME  the lists of that network alone\n"
     "  --jobs N        read N lists at once, 1 to 1024 (default: one a core)\n"
     "  --charset C     read bytes above 127 as latin1 (the default), cp437\n"
     "                  or utf8\n"
     "\n"
     "Example:\n"
     "  vork --changes NODELIST.003 NODELIST.010\n"
     "\n"
     "Exit status: 0 the lists were compared, 1 a list was not read or the\n"
     "lists are of two networks, 2 a usage error.\n"},
};

// Follows directly on the last face's line, so its first line is indented by seven blanks to
// continue the usage column that overview() lays out.
constexpr std::string_view kOverviewTail =
    "       vork [FACE] --help | --version\n"
    "\n"
    "A LIST is a nodelist, an archive or compressed file holding one, or\n"
    "- for standard input. A weekly diff among the lists stands for the\n"
    "list it makes of the list among them with its first line.\n"
    "A folder stands for the lists in it and in its subfolders.\n"
    "\n"
    "Options:\n"
    "  --jobs N    read with N threads, 1 to 1024 (default: every core)\n"
    "  --charset C read list bytes above 127 as latin1 (the default), cp437\n"
    "              or utf8, for every face\n"
    "  --network NAME  with --history, --find and --changes: the lists of\n"
    "              one network alone\n"
    "  --help      this overview; after a face, that face's own help\n"
    "              (vork --json --help)\n"
    "  --version   the version\n"
    "\n"
    "A file whose name begins with -- is named ./--NAME. The manual\n"
    "(man vork) has every option, status and message.\n";

// The overview: a line for each face, its synopsis in a column of its own.
std::string overview() {
  // The faces are gone through twice: first for the longest synopsis, then to write the lines. The
  // longest is now that of --changes with 27 characters, so the summaries start 29 characters
  // after "vork "; NODELIST, with 8, gets 21 blanks after it.
  std::size_t width = 0;
  for (const Face& face : kFaces) {
    width = std::max(width, face.synopsis.size());
  }
  std::string text;
  for (const Face& face : kFaces) {
    // The text is empty for the first face alone, which makes its line the one with "Usage:". Both
    // prefixes are 12 characters long, which keeps the synopses aligned.
    text += text.empty() ? "Usage: vork " : "       vork ";
    text += face.synopsis;
    // The subtraction is unsigned but cannot wrap, as `width` is the maximum over the same table;
    // the longest synopsis still gets two blanks.
    text.append(width + 2 - face.synopsis.size(), ' ');
    text += face.summary;
    text += '\n';
  }
  text += kOverviewTail;
  return text;
}

// The face `name` chooses, or null.
const Face* face_named(std::string_view name) {
  // The row of the classic report has an empty option and is passed over, since that face is
  // chosen by naming no other. The pointer returned is into the static table and stays valid.
  for (const Face& face : kFaces) {
    if (!face.option.empty() && face.option == name) {
      return &face;
    }
  }
  return nullptr;
}

// The usage error for two faces at once: "choose one of --json, ...".
std::string choose_one() {
  // The separator is empty until one option has been written, so the list neither begins nor ends
  // with a comma. The classic row has no option to offer and is left out.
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

// The span views a constant table that lives as long as the program, so callers may keep it.
std::span<const Face> faces() { return kFaces; }

// The overview answers for the classic face, whose help is empty, and for a mode without a row in
// the table, so plain `vork --help` arrives here with Mode::classic and gets the overview.
std::string help_text(Mode face) {
  for (const Face& known : kFaces) {
    if (known.mode == face && !known.help.empty()) {
      return std::string(known.help);
    }
  }
  return overview();
}

// Runs in two stages: the loop reads options up to the first operand and reports malformed ones at
// once, then the checks after it judge the combination. A usage error, help or version returned
// inside the loop therefore comes before those checks, and the arguments behind it are not looked
// at.
Options parse_options(int argc, const char* const* argv) {
  Options options;
  // Kept apart from options.mode, as `census` is below, because --json is a mode too: `--nodes
  // --json` and `--json --nodes` both leave the mode at json and this flag set, and the two are
  // merged after the loop.
  bool nodes = false;
  // --history, --find and --changes: which were given, and --json or --db
  // beside them.
  int history_faces = 0;
  // Means something only while history_faces is not 0; the initial value is a placeholder.
  Mode history_mode = Mode::history;
  // --db and --json would both claim options.mode. The mode stays with the database and the wish
  // for JSON is remembered here, to be accepted or refused once it is known whether a question was
  // asked.
  bool json_with_db = false;
  bool census = false;
  int at = 1;
  // Mode::classic stands for "none chosen yet". The first face is taken and may be repeated, but a
  // different one is refused and leaves the mode as it was: `--csv --csv` passes, `--csv --chart
  // x.svg` does not.
  const auto set_mode = [&options](Mode mode) {
    if (options.mode != Mode::classic && options.mode != mode) {
      return false;
    }
    options.mode = mode;
    return true;
  };
  while (at < argc) {
    const std::string_view argument = argv[at];
    // The first argument without a leading "--" ends the options, so in `vork NODELIST --json` the
    // last word is an operand. A lone "-" ends them as well and stays an operand, standing for
    // standard input.
    if (!argument.starts_with("--")) {
      break;
    }
    // Must come before the value is looked for: from here on `at` is the argument after the
    // option, the one that `value` and help_follows look at.
    ++at;
    // The "--" itself is dropped, and what follows is an operand even when it begins with "--".
    if (argument == "--") {
      break;
    }
    // Without an "=" the position is npos, and substr(0, npos) gives the whole argument as the
    // name.
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    // True for "--json=" as well, although its value is empty. The options that take no value ask
    // for this to be false, so "--json=" and "--help=x" fall through to the unknown option error.
    const bool has_value = equals != std::string_view::npos;
    // The value of an option that takes one: after "=" or the next argument.
    const auto value = [&](std::string_view& text) {
      // The text after "=" may be empty, so callers that need some text test for that themselves.
      // The next argument is consumed whatever it looks like: `--find --csv` looks for the text
      // "--csv". False means that the command line ended.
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
      // The faces held in flags come before options.mode, because the mode may hold only what goes
      // beside them: `--db x.sqlite --find text --help` has the mode db but shows the help of
      // --find.
      help.help_for = history_faces != 0 ? history_mode
                      : nodes            ? Mode::nodes
                      : census           ? Mode::census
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
    } else if (name == "--history") {
      // When --help follows, the value is not taken, so `text` stays empty and the next round of
      // the loop returns the help; the empty address stored meanwhile never gets out. Otherwise
      // parse_address serves as a test alone, and the address is kept as it was typed.
      if (!help_follows && (!value(text) || !history::parse_address(text))) {
        return usage_error("--history needs an address, " +
                           std::string(history::kAddressForm));
      }
      options.address = std::string(text);
      history_mode = Mode::history;
      // Counted rather than flagged, so a second question is refused after the loop even when it
      // is the same face: two --history options would leave only the later address.
      ++history_faces;
    } else if (name == "--find") {
      if (!help_follows && (!value(text) || text.empty())) {
        return usage_error("--find needs the text to look for");
      }
      options.find_text = std::string(text);
      history_mode = Mode::find;
      ++history_faces;
    } else if (name == "--changes" && !has_value) {
      // Takes no value of its own: the lists to compare are the operands, so `--changes=x` ends as
      // an unknown option.
      history_mode = Mode::changes;
      ++history_faces;
    } else if (name == "--network") {
      if (!help_follows && (!value(text) || text.empty())) {
        return usage_error("--network needs the name of a network");
      }
      // Given more than once, the last name counts. Whether a network fits the face is judged
      // after the loop, as the face may still follow.
      options.network = std::string(text);
    } else if (name == "--json" && !has_value && options.mode == Mode::db) {
      // --db --json is a question of a database in JSON, if --history or
      // --find asks one.
      json_with_db = true;
    } else if (name == "--census" && !has_value) {
      // Like --nodes, rows that --json turns into JSON Lines.
      census = true;
    } else if (face != nullptr && face->mode != Mode::chart &&
               face->mode != Mode::db && !has_value) {
      // --check takes --json for its form, before or after it.
      if ((face->mode == Mode::json && options.mode == Mode::check) ||
          (face->mode == Mode::check && options.mode == Mode::json)) {
        // The two options would otherwise clash in set_mode. Either order ends as Mode::check with
        // check_json set, and a further --json or --check changes nothing.
        options.mode = Mode::check;
        options.check_json = true;
      } else if (!set_mode(face->mode)) {
        // The faces that get this far are json, csv, rebuild, make_diff and check; the others have
        // branches of their own before or after this one.
        return usage_error(choose_one());
      }
    } else if (name == "--chart") {
      if (!help_follows && (!value(text) || text.empty())) {
        return usage_error("--chart needs the name of the SVG file to write");
      }
      // A repeated --chart passes this test, and the last file name is the one kept.
      if (!set_mode(Mode::chart)) {
        return usage_error(choose_one());
      }
      options.chart_file = std::string(text);
    } else if (name == "--db") {
      if (!help_follows && (!value(text) || text.empty())) {
        return usage_error("--db needs the name of the SQLite file to load");
      }
      // An earlier --json is taken back out of the mode, or set_mode below would refuse the
      // database. `--json --db x.sqlite` thus ends in the same state as `--db x.sqlite --json`.
      if (options.mode == Mode::json) {
        json_with_db = true;
        options.mode = Mode::classic;
      }
      if (!set_mode(Mode::db)) {
        return usage_error(choose_one());
      }
      options.db_file = std::string(text);
    } else if (name == "--charset") {
      // The assignment inside the condition is also the test: a name charset_named does not know
      // gives a value that counts as false, and the usage error returned then carries fresh
      // Options without it.
      if (!help_follows &&
          (!value(text) || !(options.charset = charset_named(text)))) {
        return usage_error("--charset is one of latin1, cp437, utf8");
      }
    } else if (name == "--jobs") {
      if (!help_follows && (!value(text) || !parse_jobs(text, options.jobs))) {
        return usage_error("--jobs needs a number of threads from 1 to 1024");
      }
    } else {
      // Options that take no value also end here when written with one, so the message shows the
      // whole argument, "=" and value included.
      return usage_error("unknown option " + escape_controls(argument));
    }
  }
  // Operands are taken as they stand, including words that look like options but came after the
  // first operand or after "--".
  for (; at < argc; ++at) {
    options.operands.emplace_back(argv[at]);
  }
  // Can only be judged now, since the flags may have been set in either order. --nodes or --census
  // given twice is no conflict, because each is a flag; a second history face is.
  if (history_faces > 1 || (history_faces == 1 && (nodes || census)) ||
      (nodes && census)) {
    return usage_error(choose_one());
  }
  // Looks at the flags and the mode together, because options.mode does not yet say history, find
  // or changes at this point. `--network X --csv LIST` is refused here, while --chart passes.
  if (options.network && history_faces == 0 && options.mode != Mode::chart) {
    return usage_error(
        "--network goes with --chart, --history, --find or --changes");
  }
  // More than one history face has already been refused, so this catches none at all: `--db
  // x.sqlite --json LIST` would load lists, for which there is no JSON form.
  if (json_with_db && history_faces != 1) {
    return usage_error(choose_one());
  }
  // From here the history faces are settled completely and return on their own, without reaching
  // the checks for the other faces below.
  if (history_faces == 1) {
    const bool from_db = options.mode == Mode::db;
    // What may stand beside the question is nothing, --json, or --db when the question is
    // --history or --find. So `--csv --find text` is refused, and so is --changes with a database.
    if (options.mode != Mode::classic && options.mode != Mode::json &&
        !(from_db && history_mode != Mode::changes)) {
      return usage_error(history_mode == Mode::changes
                             ? "--changes goes with --json alone"
                             : "--history and --find go with --json and --db "
                               "alone");
    }
    // A question has one source, the database or the lists named. With --db the lists are those
    // loaded earlier, so a list here is an error rather than something to load first.
    if (from_db && !options.operands.empty()) {
      return usage_error("--db FILE with --history or --find takes no list");
    }
    // Only an empty set of lists is refused here; a single list after --changes passes this check.
    if (!from_db && options.operands.empty()) {
      return usage_error("no list named");
    }
    // Once the mode is overwritten below, db_file is all that tells a question of a database from
    // one over lists, so it must be empty for the latter.
    if (!from_db) {
      options.db_file.clear();
    }
    // Has to be read before the next line replaces the mode. Over lists the wish for JSON is still
    // in the mode; with a database it is in json_with_db.
    options.json_rows = options.mode == Mode::json || json_with_db;
    options.mode = history_mode;
    return options;
  }
  if (nodes || census) {
    // Besides --json no other mode goes with these rows, so `--nodes --csv` and `--census --db
    // x.sqlite` are refused. Both flags at once were refused above, so the message names the right
    // one.
    if (options.mode != Mode::classic && options.mode != Mode::json) {
      return usage_error(nodes ? "--nodes goes with --json alone"
                               : "--census goes with --json alone");
    }
    // The mode still holds --json here and is replaced on the next line, so this order must stay:
    // swapped, the rows would always come out as CSV.
    options.json_rows = options.mode == Mode::json;
    options.mode = nodes ? Mode::nodes : Mode::census;
  }
  // Computed after --nodes and --census have become the mode, so they are covered too. The classic
  // report, --rebuild and --make-diff are left out and pass with any number of operands;
  // run_make_diff, for one, counts its own and answers with its usage line.
  const bool needs_lists =
      options.mode == Mode::json || options.mode == Mode::csv ||
      options.mode == Mode::census || options.mode == Mode::nodes ||
      options.mode == Mode::db || options.mode == Mode::chart ||
      options.mode == Mode::check;
  if (needs_lists && options.operands.empty()) {
    return usage_error("no list named");
  }
  return options;
}

}  // namespace vork::lists
