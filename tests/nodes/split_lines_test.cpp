// Lines taken apart in one pass over a text in memory, held to the plain
// reading: EntryLines for the lines, split_entry for the fields.

#include "nodes/split_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "list_samples.h"
#include "nodes/entry_fields.h"
#include "nodes/entry_lines.h"
#include "text/byte_source.h"

namespace vork::nodes {
namespace {

using testing_support::ListSample;

// A line as both readings must give it: its number, bytes, line feed,
// zero byte and fields.
std::string described(std::uint64_t number, std::string_view line,
                      bool line_feed, bool zero_byte,
                      const EntryFields& fields) {
  std::string out = std::to_string(number) + "|" + std::string(line) + "|" +
                    (line_feed ? "lf" : "-") + (zero_byte ? "|zero" : "");
  if (!fields.is_entry) {
    return out + "|no entry";
  }
  for (const std::string_view field :
       {fields.keyword, fields.number, fields.name, fields.location,
        fields.sysop, fields.phone, fields.speed, fields.flags}) {
    out += "|[" + std::string(field) + "]";
  }
  return out + (fields.has_phone ? "|phone" : "") +
         (fields.phone_ends_line ? "|phone ends" : "");
}

std::vector<std::string> plain_reading(const std::string& text) {
  MemorySource source(text);
  EntryLines lines(source);
  std::vector<std::string> out;
  std::string line;
  while (lines.next(line)) {
    out.push_back(described(lines.number(), line, lines.had_line_feed(),
                            line.find('\0') != std::string::npos,
                            split_entry(line)));
  }
  return out;
}

std::vector<std::string> split_reading(const std::string& text) {
  SplitLines lines(text);
  std::vector<std::string> out;
  while (lines.next()) {
    out.push_back(described(lines.number(), lines.line(), lines.had_line_feed(),
                            lines.has_zero_byte(), lines.fields()));
    // The line as written is the line with its carriage returns.
    std::string written(lines.written());
    std::erase(written, '\r');
    EXPECT_EQ(written, lines.line());
  }
  return out;
}

// Lines of the bytes that matter to the pass, at random, over the ends of
// its 64-byte blocks: commas, line feeds, carriage returns, zero bytes and
// byte 26, among letters.
std::string random_text(std::mt19937& random, std::size_t size) {
  static constexpr char kBytes[] = {',', ',', ',', '\n', '\r',  '\0',
                                    'a', 'b', ';', 'Z',  '\x1a'};
  std::string text;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kBytes - 1);
  std::bernoulli_distribution plain(0.3);
  std::bernoulli_distribution end_of_text(0.02);
  while (text.size() < size) {
    if (plain(random)) {
      text += ",1,a,b,c,1-2-3,9600,CM,XA\r\n";
      continue;
    }
    char c = kBytes[pick(random)];
    if (c == '\x1a' && !end_of_text(random)) {
      c = 'x';
    }
    text.push_back(c);
  }
  return text;
}

TEST(SplitLines, TakesApartEveryLineAsThePlainReadingDoes) {
  std::vector<ListSample> samples = testing_support::every_sample_list();
  using namespace std::string_literals;
  for (const std::string& text :
       {"a\r\nb\rc\r\n\r\n,1,x\r"s,
        "\r"s,
        "\r\r"s,
        "x\n\r"s,
        "x\n\r\r\n"s,
        ","s,
        ",\r"s,
        ",\r\r\n"s,
        ",1,2\r,3\r\n"s,
        ",1\x1a,2\n"s,
        "\x1a,1\n"s,
        ",1,a\0,b,c,d,e,f\n"s,
        ",1,a,b,c,d\0\r\n"s,
        ",1,a,b,c,d,e,f,g,h\r\n,2,a,b,c,d"s,
        ",1,a,b,c,d,"s,
        ""s,
        "Zone,1\r\r\n,2\r,3\n"s,
        std::string(63, 'x') + "\n,1,a,b\r\n"s,
        std::string(62, 'x') + "\n,1,a,b\r\n"s,
        ",1," + std::string(200, 'n') + ",b,c,d,e\r\n,2\r\n"s}) {
    samples.push_back({"line rules", text});
  }
  std::mt19937 random(5);
  for (int i = 0; i < 300; ++i) {
    samples.push_back({"random " + std::to_string(i),
                       random_text(random, 1 + random() % 700)});
  }
  for (const ListSample& sample : samples) {
    EXPECT_EQ(split_reading(sample.bytes), plain_reading(sample.bytes))
        << sample.name;
  }
}

}  // namespace
}  // namespace vork::nodes
