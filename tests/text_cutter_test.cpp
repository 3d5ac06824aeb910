/*
 * Checks the line cutter against the nodelist reader: the same bytes go through both, each line is
 * reduced to a common record, and the two sequences must agree. The reader takes the bytes as
 * given, while the cutter works on text normalized and padded beforehand. A last test starts the
 * cutter in the middle of a text.
 */
#include "text/text_cutter.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "list_samples.h"
#include "text/nodelist_reader.h"
#include "text/text_normalizer.h"

namespace vork {
namespace {

using testing_support::ListSample;

// What one line is, by either reading.
struct Seen {
  bool entry = false;
  Figure figure = Figure::none;
  std::optional<std::int32_t> value;
  std::vector<std::string> fields;  // 1 to the last

  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  out << (seen.entry ? "entry" : "not an entry") << " figure "
      << static_cast<int>(seen.figure);
  if (seen.value) {
    out << "=" << *seen.value;
  }
  for (const std::string& field : seen.fields) {
    out << " [" << field << "]";
  }
  return out;
}

// Each line is classified before it is split, as the split needs the figure found there, and is
// finished whether or not it was an entry. One table serves all lines, so the fields are copied
// out before the next.
std::vector<Seen> by_reader(const std::string& bytes) {
  MemorySource source(bytes);
  NodelistReader reader(source);
  FieldTable table;
  std::vector<Seen> lines;
  while (reader.next_line()) {
    Seen seen;
    const LineClass line = reader.classify_line();
    seen.entry = line.is_entry;
    seen.figure = line.figure;
    if (line.is_entry) {
      seen.value = reader.split_fields(table, line.figure);
      for (int n = 1; n <= table.last_field; ++n) {
        seen.fields.emplace_back(table.field(n));
      }
    }
    reader.finish_line();
    lines.push_back(seen);
  }
  return lines;
}

std::vector<Seen> by_cutter(const std::string& bytes) {
  // The text normalized, then its zero byte and the slack behind it.
  std::string text = bytes;
  text.resize(normalize_text(text.data(), text.size()).size);
  const std::size_t size = text.size();
  // The padding must be added before the cutter takes the pointer, since append may move the
  // buffer. The size still counts the text alone, so the loop ends ahead of the zeros.
  text.append(TextCutter::kSlack + 1, '\0');
  const TextCutter cutter(text.data(), size);
  std::vector<Seen> lines;
  for (std::size_t at = 0; at < size;) {
    LineCut line;
    EntryCut entry;
    at = cut_whole_line(cutter, at, line, entry);
    Seen seen;
    seen.entry = line.is_entry;
    if (line.is_entry) {
      // For other lines the figure stays none, so the comparison also requires the reader to
      // report none there.
      seen.figure = line.figure;
      seen.value = line.figure_value;
      for (int n = 1; n <= entry.last_field; ++n) {
        seen.fields.emplace_back(entry.field(n));
      }
    }
    lines.push_back(seen);
  }
  return lines;
}

void expect_same_lines(const ListSample& list) {
  const std::vector<Seen> expected = by_reader(list.bytes);
  const std::vector<Seen> cut = by_cutter(list.bytes);
  // A failed assertion leaves just this helper; the caller goes on to the next list. Equal counts
  // keep the index below valid in both vectors.
  ASSERT_EQ(cut.size(), expected.size()) << list.name << ": lines";
  for (std::size_t i = 0; i < cut.size(); ++i) {
    ASSERT_EQ(cut[i], expected[i]) << list.name << ", line " << i + 1;
  }
}

TEST(TextCutter, CutsEveryLineAsTheReaderDoes) {
  for (const auto& lists :
       {testing_support::rule_lists(), testing_support::seed_lists(),
        testing_support::generated_lists(3000)}) {
    for (const ListSample& list : lists) {
      expect_same_lines(list);
    }
  }
}

TEST(TextCutter, CutsTheRealListsAsTheReaderDoes) {
  const std::vector<ListSample> lists = testing_support::real_lists();
  if (lists.empty()) {
    GTEST_SKIP() << "no real nodelists at " << VORK_REAL_NODELISTS;
  }
  for (const ListSample& list : lists) {
    expect_same_lines(list);
  }
}

TEST(TextCutter, CutsALineFromWhereverItBegins) {
  // A cutter started at a line in the middle, as duplicates are cut again,
  // finds that line's fields alone.
  const std::string text_bytes =
      ",1,a,b,c,1-1,9600\n" + std::string(100, 'x') + "\n,2,p,q,r,2-2,300\n";
  std::string text = text_bytes + std::string(TextCutter::kSlack + 1, '\0');
  const std::size_t at = text_bytes.find(",2");
  LineCut line;
  EntryCut entry;
  const TextCutter cutter(text.data(), text_bytes.size());
  // The line begins at 18 + 101 = 119 and has 17 bytes, so the cut must return 136. Its six commas
  // give six fields, the last keeping its newline.
  EXPECT_EQ(cut_whole_line(cutter, at, line, entry), text_bytes.size());
  EXPECT_TRUE(line.is_entry);
  EXPECT_EQ(entry.last_field, 6);
  EXPECT_EQ(entry.field(5), "2-2");
  EXPECT_EQ(entry.field(6), "300\n");
}

}  // namespace
}  // namespace vork
