/*
 * Counts a list's entries by keyword and by net with a state machine fed one byte at a time, so a
 * line may be split anywhere between calls of add. A line that may start with a keyword has its
 * first bytes gathered in head_, classified by decide_head and replayed through step in the state
 * chosen. A valid Zone, Region or Host figure opens a new stretch in nets_, and count_entry
 * credits entries to the last stretch. finish settles a line still open, then sorts and merges the
 * stretches into totals.
 */
#include "records/place_counter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "text/prefix.h"

namespace vork::lists {
namespace {

struct KeywordText {
  std::string_view text;
  EntryKeyword keyword;
};

// In the order the line reader tries them; none begins another.
constexpr std::array<KeywordText, 7> kKeywordTexts{{
    {"Down", EntryKeyword::down},
    {"Pvt", EntryKeyword::pvt},
    {"Hold", EntryKeyword::hold},
    {"Hub", EntryKeyword::hub},
    {"Host", EntryKeyword::host},
    {"Region", EntryKeyword::region},
    {"Zone", EntryKeyword::zone},
}};

// Holds the first letters of kKeywordTexts. A keyword added there with another first letter needs
// a case here too, or step sends its lines straight to rest uncounted.
bool may_begin_keyword(char c) {
  const char folded = fold_ascii_case(c);
  return folded == 'D' || folded == 'P' || folded == 'H' || folded == 'R' ||
         folded == 'Z';
}

EntryKeyword keyword_of_head(std::string_view head) {
  for (const KeywordText& keyword : kKeywordTexts) {
    if (begins_with_ignoring_case(head, keyword.text)) {
      return keyword.keyword;
    }
  }
  return EntryKeyword::node;
}

EntryKeyword keyword_of_figure(Figure figure) {
  switch (figure) {
    case Figure::zone:
      return EntryKeyword::zone;
    case Figure::region:
      return EntryKeyword::region;
    case Figure::host:
    case Figure::none:
      break;
  }
  return EntryKeyword::host;
}

bool ends_examined_text(char c) { return c == '\n' || c == '\0'; }

}  // namespace

std::string_view keyword_name(EntryKeyword keyword) {
  switch (keyword) {
    case EntryKeyword::zone:
      return "zone";
    case EntryKeyword::region:
      return "region";
    case EntryKeyword::host:
      return "host";
    case EntryKeyword::hub:
      return "hub";
    case EntryKeyword::pvt:
      return "pvt";
    case EntryKeyword::hold:
      return "hold";
    case EntryKeyword::down:
      return "down";
    case EntryKeyword::node:
      return "node";
  }
  return "node";
}

void PlaceCounter::add(std::string_view bytes) {
  if (ended_) {
    return;
  }
  // Bytes before the 26 in this piece are still counted; later calls return at once.
  if (const std::size_t end = bytes.find('\x1a'); end != bytes.npos) {
    bytes = bytes.substr(0, end);
    ended_ = true;
  }
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (at < end) {
    // Most of a list is passed over: plain entries and comments are told
    // by their first byte.
    if (state_ == State::rest) {
      const void* const line_feed =
          std::memchr(at, '\n', static_cast<std::size_t>(end - at));
      if (line_feed == nullptr) {
        return;
      }
      at = static_cast<const char*>(line_feed) + 1;
      state_ = State::line_start;
      continue;
    }
    const char c = *at++;
    if (c != '\r') {
      step(c);
    }
  }
}

void PlaceCounter::step(char c) {
  switch (state_) {
    case State::line_start:
      if (c == '\n') {
        return;
      }
      if (c == ',') {
        count_entry(EntryKeyword::node);
        state_ = State::rest;
      } else if (may_begin_keyword(c)) {
        head_.assign(1, c);
        state_ = State::head;
      } else {
        state_ = State::rest;
      }
      return;
    case State::head:
      head_.push_back(c);
      if (head_.size() >= kLineHeadLength || ends_examined_text(c)) {
        decide_head();
      }
      return;
    case State::figure:
      if (c == ',' || ends_examined_text(c)) {
        apply_figure(figure_.value());
        // The line feed is already consumed, so it must start the next line here; waiting in rest
        // for another would skip that line whole. After a zero byte the remainder of the line is
        // passed over.
        state_ = c == '\n' ? State::line_start : State::rest;
      } else {
        figure_.feed(c);
      }
      return;
    case State::seek_comma:
      if (c == ',') {
        count_entry(keyword_);
        state_ = State::rest;
      } else if (ends_examined_text(c)) {
        state_ = c == '\n' ? State::line_start : State::rest;
      }
      return;
    case State::rest:
      if (c == '\n') {
        state_ = State::line_start;
      }
      return;
  }
}

void PlaceCounter::decide_head() {
  const std::string head = std::move(head_);
  head_.clear();
  const LineHead start = read_line_head(examined_head(head));
  std::size_t replay_from = 0;
  switch (start.fields) {
    case LineHead::Fields::none:
      state_ = State::rest;
      break;
    case LineHead::Fields::after_head:
      // Counted in the net its own figure opens, once that is read.
      keyword_ = keyword_of_figure(start.figure);
      figure_ = FigureParser();
      state_ = State::figure;
      replay_from = start.head_length;
      break;
    case LineHead::Fields::after_first_comma:
      keyword_ = keyword_of_head(head);
      state_ = State::seek_comma;
      break;
  }
  // The chosen state still has to see the bytes already gathered, such as a comma or the line
  // feed. A line feed can only be the head's last byte, so the replay never starts gathering a new
  // head.
  for (std::size_t i = replay_from; i < head.size(); ++i) {
    step(head[i]);
  }
}

void PlaceCounter::count_entry(EntryKeyword keyword) {
  ++keywords_[static_cast<std::size_t>(keyword)];
  if (!nets_.empty()) {
    ++nets_.back().entries;
  }
}

void PlaceCounter::apply_figure(std::optional<std::int32_t> value) {
  // Without a valid figure no net opens and zone_ stays as it was, but the line still counts, in
  // the net open before it. zone_ must change before the key is made: Zone 2 opens net 2 of zone
  // 2, and Host 280 after it opens net 280 of zone 2.
  if (value) {
    switch (keyword_) {
      case EntryKeyword::zone:
        zone_ = *value;
        zones_.push_back(zone_);
        break;
      case EntryKeyword::region:
        regions_.push_back(place_key(zone_, *value));
        break;
      default:
        break;
    }
    nets_.push_back({place_key(zone_, *value), 0});
  }
  count_entry(keyword_);
}

namespace {

// Sorts in place and leaves the values past the returned count unspecified, so only the count is
// of use afterwards: {2, 1, 2} gives 2.
template <typename T>
std::size_t distinct(std::vector<T>& values) {
  std::sort(values.begin(), values.end());
  return static_cast<std::size_t>(std::unique(values.begin(), values.end()) -
                                  values.begin());
}

}  // namespace

PlaceCounts PlaceCounter::finish() {
  // The text may end without a line feed. Deciding a head can move to figure, so the figure test
  // must come second. A line still in seek_comma met no comma and is no entry.
  if (state_ == State::head) {
    decide_head();
  }
  if (state_ == State::figure) {
    apply_figure(figure_.value());
  }
  state_ = State::rest;
  ended_ = true;

  PlaceCounts counts;
  counts.keywords = keywords_;
  counts.distinct_zones = distinct(zones_);
  counts.distinct_regions = distinct(regions_);
  std::sort(
      nets_.begin(), nets_.end(),
      [](const NetStretch& a, const NetStretch& b) { return a.net < b.net; });
  // Sorting brought each net's stretches together, so one pass sums them: net 10 with 3 entries,
  // net 20 with 5 and net 10 again with 4 become 7 and 5.
  for (std::size_t i = 0; i < nets_.size();) {
    NetSize net{static_cast<std::int32_t>(nets_[i].net >> 32),
                static_cast<std::int32_t>(nets_[i].net & UINT32_MAX), 0};
    const PlaceKey place = nets_[i].net;
    for (; i < nets_.size() && nets_[i].net == place; ++i) {
      net.entries += nets_[i].entries;
    }
    counts.largest_nets.push_back(net);
  }
  // Taken before the resize below, so it includes nets that are not kept.
  counts.distinct_nets = counts.largest_nets.size();
  nets_.clear();
  const auto larger = [](const NetSize& a, const NetSize& b) {
    if (a.entries != b.entries) {
      return a.entries > b.entries;
    }
    return a.zone != b.zone ? a.zone < b.zone : a.net < b.net;
  };
  const std::size_t kept =
      std::min(counts.largest_nets.size(), kLargestNetsKept);
  std::partial_sort(
      counts.largest_nets.begin(),
      counts.largest_nets.begin() + static_cast<std::ptrdiff_t>(kept),
      counts.largest_nets.end(), larger);
  counts.largest_nets.resize(kept);
  return counts;
}

}  // namespace vork::lists
