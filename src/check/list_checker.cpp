#include "check/list_checker.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "check/crc_join.h"
#include "check/line_rules.h"
#include "records/crc16.h"
#include "records/list_header.h"

namespace vork::lists {
namespace {

constexpr std::size_t kMostFields = 8;  // the fields a rule looks at
constexpr std::size_t kDataFields = 7;  // the fields before the flags
constexpr std::uint32_t kHighestNumber = 32767;
constexpr std::size_t kLongestSysop = 36;
constexpr std::size_t kLongestField = 255;
// A slice of this much is started on a thread as soon as it is read.
constexpr std::size_t kSliceSize = std::size_t{256} << 10;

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
  return message_of(zone, ":", net, "/", node);
}

std::string first_at(std::uint64_t line) {
  return message_of(" (first at line ", line, ")");
}

// One data line, for placing it in the list's tree afterwards.
struct EntryPlace {
  std::uint64_t line = 0;
  std::string_view keyword;  // valid while its block is
  std::uint32_t number = 0;  // 0: no keyword or no valid number
};

}  // namespace

struct SliceFindings {
  std::vector<Problem> problems;  // lines numbered from 1 in the slice
  std::vector<EntryPlace> entries;
  LineEndRule line_ends;
  std::uint64_t lines = 0;
  // The CRC of the slice's lines (the header aside), each ended CR LF, and
  // how many bytes it sums; the header's stated CRC.
  std::uint16_t crc = 0;
  std::uint64_t crc_length = 0;
  std::optional<std::int64_t> crc_stated;
  bool failed = false;  // memory ran out
};

namespace {

void check_entry(const RawLine& line, SliceFindings& found) {
  std::vector<Problem>& problems = found.problems;
  const std::uint64_t at = line.number;
  const Fields fields = split_fields(line.text);
  const std::string_view keyword = fields.first[0];
  const bool known_keyword =
      keyword.empty() ||
      std::find(kKeywords.begin(), kKeywords.end(), keyword) != kKeywords.end();
  if (!known_keyword) {
    problems.push_back(
        {at, Severity::error, "keyword",
         message_of(shown(keyword), " is no keyword of the standard")});
  }
  std::optional<std::uint32_t> number;
  if (fields.count < 2) {
    problems.push_back(
        {at, Severity::error, "number", "the line has no number field"});
  } else {
    number = parse_number(fields.first[1]);
    if (!number) {
      problems.push_back({at, Severity::error, "number",
                          message_of("the number ", shown(fields.first[1]),
                                     " is not a number of 1 to 5 digits")});
    } else if (*number == 0 || *number > kHighestNumber) {
      problems.push_back(
          {at, Severity::error, "number",
           message_of("the number ", *number, " is not from 1 to 32767")});
      number.reset();
    }
  }
  if (fields.count < kDataFields) {
    problems.push_back(
        {at, Severity::error, "fields",
         message_of("the line has ", fields.count,
                    " fields, fewer than the 7 before the flags")});
  }
  if (fields.first_with_blank != 0) {
    problems.push_back({at, Severity::error, "blank",
                        message_of("field ", fields.first_with_blank,
                                   " holds a blank (the standard writes _)")});
  }
  if (fields.count >= 6) {
    const std::string_view phone = fields.first[5];
    if (phone != kUnpublished && !is_phone_number(phone)) {
      problems.push_back({at, Severity::warning, "phone",
                          message_of("the phone ", shown(phone),
                                     " is neither digits and dashes nor "
                                     "-Unpublished-")});
    } else if (keyword == "Pvt" && phone != kUnpublished) {
      problems.push_back(
          {at, Severity::warning, "pvt_phone",
           message_of("a Pvt node lists the phone ", shown(phone),
                      " rather than -Unpublished-")});
    }
  }
  if (fields.count >= 7) {
    const std::string_view speed = fields.first[6];
    if (std::find(kSpeeds.begin(), kSpeeds.end(), speed) == kSpeeds.end()) {
      problems.push_back({at, Severity::warning, "speed",
                          message_of("the speed ", shown(speed),
                                     " is none the standard lists")});
    }
  }
  if (fields.count >= 5 && fields.first[4].size() > kLongestSysop) {
    problems.push_back(
        {at, Severity::warning, "field_length",
         message_of("the sysop's name is ", fields.first[4].size(),
                    " characters long, more than 36")});
  } else if (fields.first_too_long != 0) {
    problems.push_back({at, Severity::warning, "field_length",
                        message_of("field ", fields.first_too_long,
                                   " is longer than 255 characters")});
  }
  found.entries.push_back({at, keyword, known_keyword && number ? *number : 0});
}

void check_line(const RawLine& line, bool is_header, SliceFindings& found) {
  check_line_bytes(line, found.problems);
  found.line_ends.see(line);
  if (is_header) {
    check_header_line(line, found.problems);
  }
  if (!line.text.starts_with(';')) {
    check_entry(line, found);
  }
}

// The rules of single lines over `text`, whole lines each ended by a line
// feed but perhaps the last (`last_unended`). The first is the list's first
// line when `has_header`.
void check_slice(std::string_view text, bool has_header, bool last_unended,
                 SliceFindings& found) {
  try {
    while (!text.empty()) {
      const std::size_t feed = text.find('\n');
      RawLine line;
      line.number = ++found.lines;
      line.text = text.substr(0, feed);
      line.end = LineEnd::lf;
      if (feed == text.npos) {
        line.end = last_unended ? LineEnd::none : LineEnd::lf;
      } else if (!line.text.empty() && line.text.back() == '\r') {
        line.text.remove_suffix(1);
        line.end = LineEnd::cr_lf;
      }
      const bool is_header = has_header && line.number == 1;
      check_line(line, is_header, found);
      if (is_header) {
        if (const std::optional<ListHeader> header =
                parse_header_line(line.text)) {
          found.crc_stated = header->crc_stated;
        }
      } else {
        // As the list's CRC counts a line: without the carriage returns
        // before its line feed, and ended CR LF whatever the file uses.
        std::string_view summed = line.text;
        while (!summed.empty() && summed.back() == '\r') {
          summed.remove_suffix(1);
        }
        found.crc = crc16(crc16(found.crc, summed), "\r\n");
        found.crc_length += summed.size() + 2;
      }
      if (feed == text.npos) {
        break;
      }
      text.remove_prefix(feed + 1);
    }
  } catch (...) {
    // Only memory can run out here; it must not leave the thread.
    found.failed = true;
  }
}

}  // namespace

// A slice of whole lines, checked on a thread of its own.
struct ListChecker::Slice {
  std::string text;
  SliceFindings found;
  std::thread thread;

  ~Slice() {
    if (thread.joinable()) {
      thread.join();
    }
  }
};

ListChecker::ListChecker(unsigned threads) : threads_(std::max(threads, 1U)) {}

ListChecker::~ListChecker() = default;

void ListChecker::add(std::string_view bytes) {
  if (end_.closed) {
    end_.bytes_after_close += bytes.size();
    return;
  }
  if (const std::size_t close = bytes.find('\x1a'); close != bytes.npos) {
    end_.bytes_after_close = bytes.size() - close - 1;
    end_.closed = true;
    bytes = bytes.substr(0, close);
  }
  block_.append(bytes);
  if (block_.size() >= kSliceSize) {
    start_slice(false);
  }
}

void ListChecker::start_slice(bool at_end) {
  std::size_t whole = block_.size();
  if (!at_end) {
    const std::size_t feed = block_.rfind('\n');
    if (feed == std::string::npos) {
      return;  // one line, still growing
    }
    whole = feed + 1;
  }
  auto slice = std::make_unique<Slice>();
  // The gathered bytes become the slice's, and only the line begun after
  // them is copied back.
  slice->text = std::move(block_);
  block_.assign(slice->text, whole);
  slice->text.resize(whole);
  const bool has_header = !slices_started_;
  slices_started_ = true;
  // Room for what the slice will find, taken here: memory a thread takes
  // first costs it a heap arena of its own.
  constexpr std::size_t kShortestEntry = 24;
  constexpr std::size_t kProblemsAhead = 16;
  slice->found.entries.reserve(whole / kShortestEntry + 1);
  slice->found.problems.reserve(kProblemsAhead);
  Slice& started = *slice;
  slices_.push_back(std::move(slice));
  // The slice is read while the next is gathered; one that no thread can
  // be started for is read here.
  try {
    started.thread = std::thread([&started, has_header, at_end] {
      check_slice(started.text, has_header, at_end, started.found);
    });
  } catch (const std::system_error&) {
    check_slice(started.text, has_header, at_end, started.found);
  }
  while (slices_.size() > threads_) {
    finish_oldest_slice();
  }
}

void ListChecker::finish_oldest_slice() {
  Slice& oldest = *slices_.front();
  if (oldest.thread.joinable()) {
    oldest.thread.join();
  }
  if (oldest.found.failed) {
    throw std::bad_alloc();
  }
  take_findings(oldest.found);
  slices_.pop_front();
}

void ListChecker::take_findings(SliceFindings& found) {
  const std::uint64_t offset = end_.lines;
  for (Problem& problem : found.problems) {
    problem.line += offset;
    result_.problems.push_back(std::move(problem));
  }
  line_ends_.merge(found.line_ends, offset);
  crc_ = CrcJoin::join(crc_, found.crc, found.crc_length);
  if (found.crc_stated) {
    crc_stated_ = found.crc_stated;
  }
  placed_.reserve(found.entries.size());
  for (const EntryPlace& entry : found.entries) {
    if (entry.number != 0) {
      place_entry(entry.line + offset, entry.keyword, entry.number);
    }
    entry_seen_ = true;
  }
  check_placed_addresses();
  result_.entries += found.entries.size();
  end_.lines += found.lines;
}

CheckResult ListChecker::finish() {
  if (!block_.empty() || !slices_started_) {
    start_slice(true);
  }
  while (!slices_.empty()) {
    finish_oldest_slice();
  }
  if (end_.lines == 0) {
    result_.problems.push_back(
        {1, Severity::error, "header", "the list is empty: it has no header"});
  } else if (crc_stated_ && *crc_stated_ != crc_) {
    std::string message = "the header states CRC ";
    message += std::to_string(*crc_stated_);
    message += ", but the list's CRC is ";
    message += std::to_string(crc_);
    result_.problems.push_back({1, Severity::error, "crc", std::move(message)});
  }
  line_ends_.report(result_.problems);
  check_text_end(end_, false, result_.problems);
  std::stable_sort(
      result_.problems.begin(), result_.problems.end(),
      [](const Problem& a, const Problem& b) { return a.line < b.line; });
  return std::move(result_);
}

void ListChecker::place_entry(std::uint64_t line, std::string_view keyword,
                              std::uint32_t number) {
  std::vector<Problem>& problems = result_.problems;
  // A segment begins at its branch's own line, whatever its level.
  const bool segment_top = !entry_seen_;
  if (keyword == "Zone") {
    const std::uint64_t first = zones_.first_or_keep(number, line);
    if (first != 0) {
      problems.push_back(
          {line, Severity::error, "structure",
           message_of("Zone ", number, " is listed twice", first_at(first))});
    }
    zone_line_ = first != 0 ? first : line;
    zone_ = number;
    net_ = number;
    // A zone is also its own region and net.
    nets_.first_or_keep((std::uint64_t{number} << 32) | number, line);
    above_net_ = true;
    in_branch_ = true;
    return;
  }
  if (keyword == "Region" || keyword == "Host") {
    if (keyword == "Host" && !above_net_ && !segment_top) {
      problems.push_back(
          {line, Severity::error, "structure",
           message_of("Host ", number, " comes before any Zone or Region")});
    }
    // A region is also a net: Region and Host numbers share a zone.
    const std::uint64_t key = (std::uint64_t{zone_} << 32) | number;
    if (const std::uint64_t first = nets_.first_or_keep(key, line);
        first != 0) {
      std::string message =
          message_of(keyword, " ", number, " is used twice in zone ", zone_);
      message += first == zone_line_
                     ? message_of(" (the Zone at line ", first,
                                  " is region and net ", number, " already)")
                     : first_at(first);
      problems.push_back(
          {line, Severity::error, "structure", std::move(message)});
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
  // Looked up after the slice's entries are placed: see take_findings.
  placed_.push_back(
      {(std::uint64_t{zone_} << 32) | (std::uint64_t{net_} << 16) | number,
       line});
}

void ListChecker::check_placed_addresses() {
  for (const auto& [key, line] : placed_) {
    const auto node = static_cast<std::uint32_t>(key & 0xffff);
    if (const std::uint64_t first =
            addresses_.first_or_keep(key >> 16, node, line);
        first != 0) {
      std::string message = "the address ";
      message +=
          address_text(static_cast<std::uint32_t>(key >> 32),
                       static_cast<std::uint32_t>((key >> 16) & 0xffff), node);
      message += " is listed twice";
      message += first_at(first);
      result_.problems.push_back(
          {line, Severity::error, "duplicate_address", std::move(message)});
    }
  }
  placed_.clear();
}

}  // namespace vork::lists
