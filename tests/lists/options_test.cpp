/*
 * Runs parse_options() over whole command lines and checks the mode, settings, operands or error
 * that come back. The tests are tables: the arguments of a row go through parse(), which puts the
 * program name in front, and the resulting Options is compared field by field. Options are read up
 * to the first operand or "--", and what follows is taken as operands. A refused line comes back
 * as Mode::usage_error with a text in `error`. help_text() is checked against faces(), so that the
 * overview and the help of each mode stay in step.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace vork::lists {
namespace {

// Taken by value because the program name is inserted as argument 0. The callers pass string
// literals, so the pointers outlive the vector.
Options parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "vork");
  return parse_options(static_cast<int>(arguments.size()), arguments.data());
}

TEST(Options, ChoosesTheModeAndItsSettings) {
  struct Row {
    std::vector<const char*> arguments;
    Mode mode;
    unsigned jobs;
    std::vector<std::string> operands;
    const char* chart_file;
  };
  // `jobs` is 0 where the line names no number, and the mode is classic where no option picks one.
  // --census wins over --json in either order, and --help is answered even though an unknown
  // option follows it.
  const Row rows[] = {
      {{"--json", "a", "b"}, Mode::json, 0, {"a", "b"}, ""},
      {{"--csv", "--jobs", "4", "a"}, Mode::csv, 4, {"a"}, ""},
      {{"--jobs=2", "--csv", "-"}, Mode::csv, 2, {"-"}, ""},
      {{"--chart", "out.svg", "a"}, Mode::chart, 0, {"a"}, "out.svg"},
      {{"--chart=out.svg", "a"}, Mode::chart, 0, {"a"}, "out.svg"},
      {{"--json", "--", "--odd"}, Mode::json, 0, {"--odd"}, ""},
      {{"--json", "a", "--csv"}, Mode::json, 0, {"a", "--csv"}, ""},
      {{"--jobs", "3", "list"}, Mode::classic, 3, {"list"}, ""},
      {{"--rebuild", "a", "b"}, Mode::rebuild, 0, {"a", "b"}, ""},
      {{"--census", "a"}, Mode::census, 0, {"a"}, ""},
      {{"--json", "--census", "a"}, Mode::census, 0, {"a"}, ""},
      {{"--help", "--bogus"}, Mode::help, 0, {}, ""},
      {{"--version"}, Mode::version, 0, {}, ""},
  };
  for (const Row& row : rows) {
    const Options options = parse(row.arguments);
    const std::string shown = row.arguments.front();
    EXPECT_EQ(options.mode, row.mode) << shown << " " << options.error;
    EXPECT_EQ(options.jobs, row.jobs) << shown;
    EXPECT_EQ(options.operands, row.operands) << shown;
    EXPECT_EQ(options.chart_file, row.chart_file) << shown;
  }
  // --json turns the census rows into JSON Lines, as it does the node rows.
  EXPECT_FALSE(parse({"--census", "a"}).json_rows);
  EXPECT_TRUE(parse({"--census", "--json", "a"}).json_rows);
}

TEST(Options, HelpIsForTheFaceNamedBeforeIt) {
  struct Row {
    std::vector<const char*> arguments;
    Mode help_for;
  };
  // `help_for` is the mode chosen before --help, or classic if there was none. --help is honoured
  // even where --jobs or --chart still waits for its value.
  const Row rows[] = {
      {{"--help"}, Mode::classic},
      {{"--jobs", "2", "--help"}, Mode::classic},
      {{"--jobs", "--help"}, Mode::classic},
      {{"--json", "--help"}, Mode::json},
      {{"--csv", "--jobs=3", "--help", "a"}, Mode::csv},
      {{"--chart", "--help"}, Mode::chart},
      {{"--chart", "out.svg", "--help"}, Mode::chart},
      {{"--rebuild", "--help", "--bogus"}, Mode::rebuild},
      {{"--census", "--json", "--help"}, Mode::census},
  };
  for (const Row& row : rows) {
    const Options options = parse(row.arguments);
    const std::string shown = row.arguments.back();
    EXPECT_EQ(options.mode, Mode::help) << shown << " " << options.error;
    EXPECT_EQ(options.help_for, row.help_for) << shown;
  }
  // After the first list, --help is a list like any other.
  const Options late = parse({"--json", "a", "--help"});
  EXPECT_EQ(late.mode, Mode::json);
  EXPECT_EQ(late.operands, (std::vector<std::string>{"a", "--help"}));
}

TEST(Options, OverviewNamesEveryFaceInALineAndEachHasItsOwnHelp) {
  const std::string overview = help_text(Mode::classic);
  for (const Face& face : faces()) {
    const std::string line = "vork " + std::string(face.synopsis);
    EXPECT_NE(overview.find(line), std::string::npos) << line;
    // The help of the classic mode is the overview itself, so the checks below, which want a text
    // that differs from it, cannot hold for it.
    if (face.mode == Mode::classic) {
      continue;
    }
    const std::string help = help_text(face.mode);
    EXPECT_TRUE(help.starts_with("Usage: vork " + std::string(face.option)))
        << help;
    EXPECT_NE(help.find("\nExample:\n  vork " + std::string(face.option)),
              std::string::npos)
        << face.option;
    EXPECT_NE(help, overview) << face.option;
  }
}

TEST(Options, RefusesWhatItCannotDo) {
  // Job counts such as 0, -1 and 2x are refused, as are a mode without a list, a value given to
  // --json and an empty chart name. --csv with --json is an error, although --census with --json
  // is allowed.
  const std::vector<std::vector<const char*>> rows = {
      {"--bogus", "a"},
      {"--json"},
      {"--csv", "--json", "a"},
      {"--jobs", "0", "a"},
      {"--jobs", "1025"},
      {"--jobs=-1", "a"},
      {"--jobs", "2x", "a"},
      {"--jobs"},
      {"--chart"},
      {"--chart=", "a"},
      {"--json=1", "a"},
      {"--chart", "x.svg"},
      {"--census"},
      {"--census", "--csv", "a"},
      {"--census", "--nodes", "a"},
      {"--census", "--chart", "x.svg", "a"},
  };
  for (const auto& arguments : rows) {
    const Options options = parse(arguments);
    EXPECT_EQ(options.mode, Mode::usage_error) << arguments.front();
    EXPECT_FALSE(options.error.empty()) << arguments.front();
  }
}

TEST(Options, NetworkNamesTheNetworkOfTheChartsShares) {
  struct Row {
    std::vector<const char*> arguments;
    const char* network;
  };
  const Row rows[] = {
      {{"--chart", "o.svg", "--network", "tqwNet", "a"}, "tqwNet"},
      {{"--network=FidoNet", "--chart=o.svg", "a"}, "FidoNet"},
      {{"--chart", "o.svg", "a"}, ""},
  };
  for (const Row& row : rows) {
    const Options options = parse(row.arguments);
    EXPECT_EQ(options.mode, Mode::chart) << row.network << options.error;
    // An absent network reads as "" here. That cannot hide an empty name, since "--network=" is
    // refused below.
    EXPECT_EQ(options.network.value_or(""), row.network);
    EXPECT_EQ(options.operands, (std::vector<std::string>{"a"}));
  }
  // Naming a network without --chart is an error, and so is a --network left without a name.
  const std::vector<std::vector<const char*>> refused = {
      {"--network", "FidoNet", "--json", "a"},
      {"--network", "FidoNet", "a"},
      {"--chart", "o.svg", "--network=", "a"},
      {"--chart", "o.svg", "--network"},
  };
  for (const auto& arguments : refused) {
    const Options options = parse(arguments);
    // The index 1 relies on each row having at least two arguments.
    EXPECT_EQ(options.mode, Mode::usage_error) << arguments[1];
    EXPECT_FALSE(options.error.empty());
  }
  // --help stands where the name of the network belongs and is still taken as a request for help,
  // here for the chart mode.
  const Options help = parse({"--chart", "o.svg", "--network", "--help"});
  EXPECT_EQ(help.mode, Mode::help);
  EXPECT_EQ(help.help_for, Mode::chart);
}

}  // namespace
}  // namespace vork::lists
