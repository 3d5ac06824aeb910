/*
 * Generates an invented nodelist and ages it week by week. The lines after the first are stored
 * and edited in place, while the first line, with its date and CRC, is worked out anew whenever
 * the list is asked for. Random choices all draw on one state, so adding or reordering a draw
 * changes everything generated after it.
 */
#include "weekly_lists.h"

#include <array>
#include <chrono>
#include <cstdio>

#include "records/crc16.h"

namespace vork::lists::testing {
namespace {

constexpr std::array<const char*, 12> kMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 8> kNames = {
    "Silver_Wire", "Blue_Lagoon", "Iron_Gate",  "Rusty_Modem",
    "Lost_Cave",   "Quiet_Den",   "Cosmic_BBS", "Frozen_Outpost"};
constexpr std::array<const char*, 6> kPlaces = {
    "Toronto_ON", "Boston_MA", "Frankfurt", "Leeds", "Sydney_NSW", "Tokyo"};
constexpr std::array<const char*, 6> kSpeeds = {"2400",  "9600",  "14400",
                                                "19200", "28800", "33600"};
constexpr std::array<const char*, 8> kFlags = {
    "XA", "CM", "HST", "V32B", "V42B", "MNP", "PEP", "INA:fido.example"};

}  // namespace

// Five header lines come first and one closing line last, so entries occupy index 5 up to the last
// but one; the weekly edits count on this. With 1000 entries, 0 and 500 become zones 1 and 2, and
// 50 becomes host 101.
WeeklyLists::WeeklyLists(int entries, std::uint64_t seed)
    : random_state_(seed) {
  lines_ = {";A", ";A Generated for tests; every system in it is invented.",
            ";A", ";S", ";"};
  for (int i = 0; i < entries; ++i) {
    if (i % 500 == 0) {
      lines_.push_back("Zone," + std::to_string(i / 500 + 1) +
                       ",Zone_Coordinator,Earth,Zed_Zoner,1-555-000-0000,9600,"
                       "CM,XA");
    } else if (i % 50 == 0) {
      lines_.push_back("Host," + std::to_string(100 + i / 50) +
                       ",Net_Host,Here,Hal_Host,1-555-000-" +
                       std::to_string(1000 + i / 50) + ",9600,CM");
    } else {
      lines_.push_back(entry(next_node_++));
    }
  }
  lines_.push_back(";S End of list");
}

// This is SplitMix64: the state advances by a fixed step and a copy of it is mixed. Unsigned
// arithmetic wraps, so any seed will do, zero included.
std::uint64_t WeeklyLists::next_random() {
  std::uint64_t z = (random_state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::string WeeklyLists::entry(int node) {
  char phone[32];
  std::snprintf(phone, sizeof phone, "1-%03zu-555-%04zu",
                200 + random_below(800), random_below(10000));
  // Appended piece by piece: g++ 12 warns wrongly of "," + std::string.
  std::string line = ",";
  line += std::to_string(node);
  // A braced list is evaluated left to right, so the name is drawn before the place.
  for (const char* field : {kNames[random_below(kNames.size())],
                            kPlaces[random_below(kPlaces.size())]}) {
    line += ',';
    line += field;
  }
  line += ",Sysop_";
  line += std::to_string(node);
  line += ',';
  line += phone;
  line += ',';
  line += kSpeeds[random_below(kSpeeds.size())];
  // One to four flags are added, and the same flag may come up twice.
  for (std::size_t flags = 1 + random_below(4); flags > 0; --flags) {
    line += ",";
    line += kFlags[random_below(kFlags.size())];
  }
  return line;
}

std::string WeeklyLists::first_line() const {
  using namespace std::chrono;
  // Week 0 is Friday, January 3, 1997, day 003. Steps of seven days keep it a Friday, and the day
  // number restarts with the year: week 52 is January 2, 1998, day 002.
  const sys_days day = sys_days{year{1997} / January / 3} + days{7 * week_};
  const year_month_day date{day};
  const auto day_number =
      (day - sys_days{date.year() / January / 1}).count() + 1;
  char text[128];
  std::snprintf(text, sizeof text,
                ";A Testnet Nodelist for Friday, %s %u, %d -- Day number %03d",
                kMonths[static_cast<unsigned>(date.month()) - 1],
                static_cast<unsigned>(date.day()),
                static_cast<int>(date.year()), static_cast<int>(day_number));
  return text;
}

std::string WeeklyLists::list() const {
  std::string body;
  for (const std::string& line : lines_) {
    body += line;
    body += "\r\n";
  }
  char crc[16];
  // The CRC covers the lines after the first with their CR LF, but not the closing byte 26, so the
  // body has to be complete before the first line can be finished.
  std::snprintf(crc, sizeof crc, " : %05u", crc16(0, body));
  return first_line() + crc + "\r\n" + body + "\x1a";
}

// Each deletion is paired with an insertion, so the number of lines stays the same from week to
// week. The fixed offsets need at least eleven lines, which means five entries or more.
void WeeklyLists::next_week() {
  ++week_;
  const std::size_t entries = lines_.size();
  const std::size_t changes = entries / 100 + 1;
  const std::size_t moves = entries / 400 + 1;
  // Fixed places first, the header's own line among them, so that every
  // week touches the start, the middle and the end of the list.
  lines_[1] = ";A Week " + std::to_string(week_) + " of the generated lists.";
  lines_[entries / 2] = entry(next_node_++);
  lines_[entries - 2] = entry(next_node_++);
  for (std::size_t i = 0; i < changes; ++i) {
    // The range leaves out the five header lines and the closing line: with 1006 lines it is 5 to
    // 1004. A zone or host line may be hit and is then replaced by a node line.
    const std::size_t at = 5 + random_below(lines_.size() - 6);
    lines_[at] = entry(next_node_++);
  }
  for (std::size_t i = 0; i < moves; ++i) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(
                                      5 + random_below(lines_.size() - 6)));
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(
                                       5 + random_below(lines_.size() - 6)),
                  entry(next_node_++));
  }
  // An entry goes and one comes at each end and in the middle.
  lines_.erase(lines_.begin() + 6);
  lines_.insert(lines_.begin() + 5, entry(next_node_++));
  lines_.erase(lines_.end() - 3);
  // Inserting ahead of the last line keeps the closing comment at the end.
  lines_.insert(lines_.end() - 1, entry(next_node_++));
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(entries / 3));
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(entries / 3 + 7),
                entry(next_node_++));
}

}  // namespace vork::lists::testing
