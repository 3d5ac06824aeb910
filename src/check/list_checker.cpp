#include "check/list_checker.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>

#include "check/line_rules.h"

namespace vork::lists {
namespace {

constexpr std::size_t kMostFields = 8;  // the fields a rule looks at
constexpr std::size_t kDataFields = 7;  // the fields before the flags
constexpr std::uint32_t kHighestNumber = 32767;
constexpr std::size_t kLongestSysop = 36;
constexpr std::size_t kLongestField = 255;

// The keywords of the standard's distribution list; an empty one is a node.
constexpr std::array<std::string_view, 7> kKeywords = {
    "Zone", "Region", "Host", "Hub", "Pvt", "Hold", "Down"};

constexpr std::array<std::string_view, 10> kSpeeds = {
    "300",   "1200",  "2400",  "4800",  "9600",
    "14400", "16800", "19200", "28800", "33600"};

constexpr std::string_view kUnpublished = "-Unpublished-";

// The first fields of a line and how many there are in all.
struct Fields {
  std::array<std::string_view, kMostFields> first{};
  std::size_t count = 0;
  std::size_t first_with_blank = 0;  // from 1; 0: none
  std::size_t first_too_long = 0;    // from 1; 0: none
};

// The fields the rules look at, cut at the commas; the flags after them
// are only looked through for blanks, and measured where the line is long
// enough to hold a field too long.
Fields split_fields(std::string_view text) {
  Fields fields;
  std::string_view rest = text;
  for (;;) {
    const std::size_t comma = rest.find(',');
    if (fields.count < kMostFields) {
      fields.first[fields.count] = rest.substr(0, comma);
    }
    ++fields.count;
    if (comma == rest.npos || fields.count == kMostFields) {
      break;
    }
    rest.remove_prefix(comma + 1);
  }
  if (const std::size_t blank = text.find(' '); blank != text.npos) {
    fields.first_with_blank = static_cast<std::size_t>(
        std::count(text.begin(), text.begin() + blank, ',') + 1);
  }
  // kMostFields counted means at least that many, which is all the rules
  // ask, unless the line is long enough to hold a field too long.
  if (text.size() > kLongestField) {
    fields.count = 0;
    std::size_t begin = 0;
    for (;;) {
      const std::size_t comma = text.find(',', begin);
      const std::size_t end = comma == text.npos ? text.size() : comma;
      ++fields.count;
      if (fields.first_too_long == 0 && end - begin > kLongestField) {
        fields.first_too_long = fields.count;
      }
      if (comma == text.npos) {
        break;
      }
      begin = comma + 1;
    }
  }
  return fields;
}

std::string shown(std::string_view field) {
  constexpr std::size_t kShown = 40;
  std::string text = "\"";
  for (const char c : field.substr(0, kShown)) {
    const auto byte = static_cast<unsigned char>(c);
    text.push_back(byte < 0x20 || byte >= 0x7f ? '?' : c);
  }
  if (field.size() > kShown) {
    text += "...";
  }
  return text + "\"";
}

std::optional<std::uint32_t> parse_number(std::string_view text) {
  std::uint32_t value = 0;
  if (text.empty() || text.size() > 5) {
    return std::nullopt;
  }
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
}

// Digits in two or more groups joined by single dashes: 1-800-555-0100.
bool is_phone_number(std::string_view text) {
  std::size_t groups = 0;
  for (;;) {
    const std::size_t dash = text.find('-');
    if (!all_digits(text.substr(0, dash))) {
      return false;
    }
    ++groups;
    if (dash == text.npos) {
      return groups >= 2;
    }
    text.remove_prefix(dash + 1);
  }
}

std::string address_text(std::uint32_t zone, std::uint32_t net,
                         std::uint32_t node) {
  return std::to_string(zone) + ":" + std::to_string(net) + "/" +
         std::to_string(node);
}

std::string first_at(std::uint64_t line) {
  return " (first at line " + std::to_string(line) + ")";
}

}  // namespace

void ListChecker::add(std::string_view bytes) {
  summer_.add(bytes);
  cutter_.add(bytes, [this](const RawLine& line) { check_line(line); });
}

CheckResult ListChecker::finish() {
  cutter_.finish([this](const RawLine& line) { check_line(line); });
  summer_.finish();
  if (cutter_.lines() > 0) {
    const std::optional<ListHeader> header = header_of(summer_);
    if (header && header->crc_stated &&
        *header->crc_stated != header->crc_computed) {
      result_.problems.push_back({1, Severity::error, "crc",
                                  "the header states CRC " +
                                      std::to_string(*header->crc_stated) +
                                      ", but the list's CRC is " +
                                      std::to_string(header->crc_computed)});
    }
  } else {
    result_.problems.push_back(
        {1, Severity::error, "header", "the list is empty: it has no header"});
  }
  report_repeated_addresses();
  line_ends_.report(result_.problems);
  check_text_end(cutter_, false, result_.problems);
  std::stable_sort(
      result_.problems.begin(), result_.problems.end(),
      [](const Problem& a, const Problem& b) { return a.line < b.line; });
  return std::move(result_);
}

void ListChecker::check_line(const RawLine& line) {
  check_line_bytes(line, result_.problems);
  line_ends_.see(line);
  if (line.number == 1) {
    check_header_line(line, result_.problems);
    if (line.text.starts_with(';')) {
      return;
    }
  }
  if (line.text.starts_with(';')) {
    return;
  }
  ++result_.entries;
  check_entry(line);
}

void ListChecker::check_entry(const RawLine& line) {
  std::vector<Problem>& problems = result_.problems;
  const std::uint64_t at = line.number;
  const Fields fields = split_fields(line.text);
  const std::string_view keyword = fields.first[0];
  const bool known_keyword =
      keyword.empty() ||
      std::find(kKeywords.begin(), kKeywords.end(), keyword) != kKeywords.end();
  if (!known_keyword) {
    problems.push_back({at, Severity::error, "keyword",
                        shown(keyword) + " is no keyword of the standard"});
  }
  std::optional<std::uint32_t> number;
  if (fields.count < 2) {
    problems.push_back(
        {at, Severity::error, "number", "the line has no number field"});
  } else {
    number = parse_number(fields.first[1]);
    if (!number) {
      problems.push_back({at, Severity::error, "number",
                          "the number " + shown(fields.first[1]) +
                              " is not a number of 1 to 5 digits"});
    } else if (*number == 0 || *number > kHighestNumber) {
      problems.push_back({at, Severity::error, "number",
                          "the number " + std::to_string(*number) +
                              " is not from 1 to 32767"});
      number.reset();
    }
  }
  if (fields.count < kDataFields) {
    problems.push_back({at, Severity::error, "fields",
                        "the line has " + std::to_string(fields.count) +
                            " fields, fewer than the 7 before the flags"});
  }
  if (fields.first_with_blank != 0) {
    problems.push_back({at, Severity::error, "blank",
                        "field " + std::to_string(fields.first_with_blank) +
                            " holds a blank (the standard writes _)"});
  }
  if (fields.count >= 6) {
    const std::string_view phone = fields.first[5];
    if (phone != kUnpublished && !is_phone_number(phone)) {
      problems.push_back({at, Severity::warning, "phone",
                          "the phone " + shown(phone) +
                              " is neither digits and dashes nor "
                              "-Unpublished-"});
    } else if (keyword == "Pvt" && phone != kUnpublished) {
      problems.push_back({at, Severity::warning, "pvt_phone",
                          "a Pvt node lists the phone " + shown(phone) +
                              " rather than -Unpublished-"});
    }
  }
  if (fields.count >= 7) {
    const std::string_view speed = fields.first[6];
    if (std::find(kSpeeds.begin(), kSpeeds.end(), speed) == kSpeeds.end()) {
      problems.push_back(
          {at, Severity::warning, "speed",
           "the speed " + shown(speed) + " is none the standard lists"});
    }
  }
  if (fields.count >= 5 && fields.first[4].size() > kLongestSysop) {
    problems.push_back({at, Severity::warning, "field_length",
                        "the sysop's name is " +
                            std::to_string(fields.first[4].size()) +
                            " characters long, more than 36"});
  } else if (fields.first_too_long != 0) {
    problems.push_back({at, Severity::warning, "field_length",
                        "field " + std::to_string(fields.first_too_long) +
                            " is longer than 255 characters"});
  }
  if (known_keyword && number) {
    place_entry(at, keyword, *number);
  }
  entry_seen_ = true;
}

void ListChecker::place_entry(std::uint64_t line, std::string_view keyword,
                              std::uint32_t number) {
  std::vector<Problem>& problems = result_.problems;
  // A segment begins at its branch's own line, whatever its level.
  const bool segment_top = !entry_seen_;
  if (keyword == "Zone") {
    if (const auto [first, added] = zones_.try_emplace(number, line); !added) {
      problems.push_back({line, Severity::error, "structure",
                          "Zone " + std::to_string(number) +
                              " is listed twice" + first_at(first->second)});
    }
    zone_ = number;
    net_ = number;
    // A zone is also its own region and net.
    nets_.try_emplace((std::uint64_t{number} << 32) | number, line);
    above_net_ = true;
    in_branch_ = true;
    return;
  }
  if (keyword == "Region" || keyword == "Host") {
    if (keyword == "Host" && !above_net_ && !segment_top) {
      problems.push_back({line, Severity::error, "structure",
                          "Host " + std::to_string(number) +
                              " comes before any Zone or Region"});
    }
    // A region is also a net: Region and Host numbers share a zone.
    const std::uint64_t key = (std::uint64_t{zone_} << 32) | number;
    if (const auto [first, added] = nets_.try_emplace(key, line); !added) {
      const auto zone_line = zones_.find(zone_);
      const bool by_zone =
          zone_line != zones_.end() && zone_line->second == first->second;
      problems.push_back(
          {line, Severity::error, "structure",
           std::string(keyword) + " " + std::to_string(number) +
               " is used twice in zone " + std::to_string(zone_) +
               (by_zone
                    ? " (the Zone at line " + std::to_string(first->second) +
                          " is region and net " + std::to_string(number) +
                          " already)"
                    : first_at(first->second))});
    }
    net_ = number;
    above_net_ = above_net_ || keyword == "Region";
    in_branch_ = true;
    return;
  }
  // A Hub or a member node: an address in the current net.
  if (!in_branch_ && !(segment_top && keyword == "Hub")) {
    problems.push_back(
        {line, Severity::error, "structure",
         (keyword == "Hub" ? std::string("a Hub") : std::string("a node")) +
             " comes before any Zone, Region or Host"});
  }
  if (keyword == "Hub") {
    in_branch_ = true;
  }
  const std::uint64_t key =
      (std::uint64_t{zone_} << 32) | (std::uint64_t{net_} << 16) | number;
  addresses_.emplace_back(key, line);
}

void ListChecker::report_repeated_addresses() {
  // By address, and the lines of one address in their order.
  std::sort(addresses_.begin(), addresses_.end());
  for (std::size_t first = 0; first < addresses_.size();) {
    const std::uint64_t key = addresses_[first].first;
    std::size_t next = first + 1;
    for (; next < addresses_.size() && addresses_[next].first == key; ++next) {
      std::string message = "the address ";
      message += address_text(static_cast<std::uint32_t>(key >> 32),
                              static_cast<std::uint32_t>((key >> 16) & 0xffff),
                              static_cast<std::uint32_t>(key & 0xffff));
      message += " is listed twice";
      message += first_at(addresses_[first].second);
      result_.problems.push_back({addresses_[next].second, Severity::error,
                                  "duplicate_address", std::move(message)});
    }
    first = next;
  }
}

}  // namespace vork::lists
