/*
 * Checks the checksum and the first line that are taken from a nodelist while its bytes stream
 * past. A list goes into ListSummer through add() in pieces, finish() closes the last line, and
 * crc() and first_line() are read after that. The sum covers the text after the first line, up to
 * byte 26, with each line end counted as CR LF. SummingSource wraps another source, hands its
 * bytes on unchanged and gives the parsed header once reading is over. crc16(), which supplies the
 * expected sums, is itself compared with a bitwise version.
 */
#include "records/list_summer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "records/crc16.h"
#include "records/summing_source.h"
#include "text/byte_source.h"

namespace vork::lists {
namespace {

// Sums `text` as a list read in pieces of `piece` bytes.
ListSummer summed(const std::string& text, std::size_t piece) {
  // `piece` must not be 0, or the loop never moves on in a text that has bytes. An empty text
  // skips add() and leaves finish() to work alone.
  ListSummer summer;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    summer.add(std::string_view(text).substr(at, piece));
  }
  summer.finish();
  return summer;
}

TEST(ListSummer, SumsTheBodyWithCrLfLineEnds) {
  const std::string crlf =
      ";A Net Nodelist for Friday, May 2, 2014 -- Day number 122 : 0\r\n"
      ";S a comment\r\n"
      "Zone,1,Zone_One,Place,Sysop,1-555-1212,9600,CM\r\n"
      ",2,Node\rTwo,Place,Sysop,-Unpublished-,2400\r\n\x1a";
  const std::string body =
      ";S a comment\r\n"
      "Zone,1,Zone_One,Place,Sysop,1-555-1212,9600,CM\r\n"
      ",2,Node\rTwo,Place,Sysop,-Unpublished-,2400\r\n";
  const std::uint16_t expected = crc16(0, body);
  struct Row {
    const char* what;
    std::string text;
    bool same;
  };
  std::string lf = crlf;
  // Only a CR directly before a line feed is erased, so the lone one in "Node\rTwo" stays, as it
  // does in `body`.
  for (std::size_t at = lf.find("\r\n"); at != lf.npos; at = lf.find("\r\n")) {
    lf.erase(at, 1);
  }
  std::string damaged = crlf;
  // The first match is in the Zone line, which then reads 1600: one changed byte in the body must
  // change the sum.
  damaged[damaged.find("9600")] = '1';
  const Row rows[] = {
      {"as published", crlf, true},
      {"line feeds only", lf, true},
      {"no byte 26", crlf.substr(0, crlf.size() - 1), true},
      {"bytes after byte 26", crlf + "trailing garbage\r\n", true},
      {"no last line feed", crlf.substr(0, crlf.size() - 3), true},
      {"one entry edited", damaged, false},
  };
  for (const Row& row : rows) {
    // Pieces of one byte part each CR from its line feed, and the last size passes the whole text
    // at once, so no result may depend on where a piece ends.
    for (std::size_t piece :
         {std::size_t{1}, std::size_t{2}, std::size_t{7}, row.text.size()}) {
      const ListSummer summer = summed(row.text, piece);
      EXPECT_EQ(summer.crc() == expected, row.same)
          << row.what << ", pieces of " << piece;
      EXPECT_EQ(summer.first_line(),
                ";A Net Nodelist for Friday, May 2, 2014 -- Day number 122 : "
                "0")
          << row.what;
    }
  }
}

TEST(ListSummer, KnownSumsAndShortTexts) {
  // CRC-16 with polynomial 0x1021 and start 0 over "123456789".
  EXPECT_EQ(crc16(0, "123456789"), 0x31C3);
  EXPECT_EQ(summed("", 1).crc(), 0);
  EXPECT_EQ(summed(";A only a first line", 3).crc(), 0);
  EXPECT_EQ(summed(";A first\x1a\nnot read\n", 3).crc(), 0);
  EXPECT_EQ(summed(";A first\n\x1a", 3).crc(), 0);
  EXPECT_EQ(summed(";A first\nx", 1).crc(), crc16(0, "x\r\n"));
  // Carriage returns inside a line are text; before a line feed, a line end.
  EXPECT_EQ(summed(";A\na\rb\r\r\n", 1).crc(), crc16(0, "a\rb\r\n"));
}

// CRC-16, polynomial 0x1021, a bit at a time.
std::uint16_t crc16_bitwise(std::uint16_t crc, std::string_view bytes) {
  for (const char c : bytes) {
    crc ^= static_cast<std::uint16_t>(static_cast<unsigned char>(c) << 8);
    for (int bit = 0; bit < 8; ++bit) {
      // The cast drops the bit shifted out at the top. Byte 0x01 on a crc of 0 gives 0x0100, seven
      // plain shifts make it 0x8000, and the eighth finds the top bit set and leaves 0x1021.
      crc = static_cast<std::uint16_t>(
          (crc & 0x8000U) != 0 ? (crc << 1) ^ 0x1021U : crc << 1);
    }
  }
  return crc;
}

TEST(ListSummer, SumsEveryLengthAsBitByBit) {
  // Eight bytes go in at a time: every length and start, every byte value.
  std::string bytes;
  // 151 is odd, so 256 steps go through every byte value once, and 600 bytes hold each value at
  // least twice.
  for (int i = 0; i < 600; ++i) {
    bytes += static_cast<char>((i * 151 + 7) % 256);
  }
  for (std::size_t start = 0; start < 9; ++start) {
    for (std::size_t length = 0; start + length <= bytes.size(); ++length) {
      const std::string_view piece(bytes.data() + start, length);
      for (const std::uint16_t from : {0, 0x1d0f, 0xffff}) {
        ASSERT_EQ(crc16(from, piece), crc16_bitwise(from, piece))
            << "start " << start << ", length " << length << ", from " << from;
      }
    }
  }
}

TEST(SummingSource, PassesTheBytesThroughAndReadsTheHeader) {
  const std::string text =
      ";A FidoNet Nodelist for Friday, August 4, 1989 -- Day number 216 : "
      "27713\r\n,1,Node,Place,Sysop,1-2-3,9600\r\n";
  MemorySource memory(text, MemorySource::kNeverFails, 5);
  SummingSource source(memory);
  std::string passed;
  char buffer[16];
  for (long got; (got = source.read(buffer, sizeof buffer)) > 0;) {
    passed.append(buffer, static_cast<std::size_t>(got));
  }
  EXPECT_EQ(passed, text);
  const std::optional<ListHeader> header = source.header();
  ASSERT_TRUE(header);
  EXPECT_EQ(header->crc_computed,
            crc16(0, ",1,Node,Place,Sysop,1-2-3,9600\r\n"));
  // The stated 27713 is not claimed to match this one-line body; crc_ok() need only agree with the
  // comparison.
  EXPECT_EQ(header->crc_ok(), header->crc_computed == 27713);
  EXPECT_EQ(header->date, "1989-08-04");
}

TEST(SummingSource, AFirstLineTooLongToKeepStatesNoCrc) {
  std::string text = ";A FidoNet Nodelist for Friday, May 2, 2014 ";
  // The stated sum comes after 10000 filler bytes. A header is still returned, but without a
  // stated sum, and crc_ok() is then false.
  text.append(10000, 'x');
  text += " : 123\r\n,1\r\n";
  MemorySource memory(text);
  SummingSource source(memory);
  char buffer[256];
  while (source.read(buffer, sizeof buffer) > 0) {
  }
  const std::optional<ListHeader> header = source.header();
  ASSERT_TRUE(header);
  EXPECT_FALSE(header->crc_stated);
  EXPECT_FALSE(header->crc_ok());
}

}  // namespace
}  // namespace vork::lists
