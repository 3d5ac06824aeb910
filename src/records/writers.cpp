/*
 * Renders a Record either as one line of JSON or as one CSV row. On the JSON side nested
 * JsonObjects all append to the same string, and their scopes decide where the braces close. On
 * the CSV side the header and the rows both come from scalar_cells, which keeps names and values
 * in step. Network names, speeds and flags pass through list_to_utf8 and file names through
 * name_to_utf8 before they are quoted. A record whose status is not ok keeps all its members and
 * columns, with null or empty cells for its counts.
 */
#include "records/writers.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "count/percentage.h"
#include "count/report_items.h"
#include "records/cells.h"
#include "records/census_rows.h"
#include "records/failure_text.h"
#include "records/text_encoding.h"

namespace vork::lists {
namespace {

// With just these two overloads a narrower integer, such as an int, would be ambiguous, so callers
// widen such values to std::int64_t first.
std::string number(std::int64_t value) { return std::to_string(value); }
std::string number(std::uint64_t value) { return std::to_string(value); }

// The report's own figure: the percentage as it shows it, 5 decimals.
std::string percent_text(std::int64_t count, std::int64_t total) {
  char text[64];
  std::snprintf(text, sizeof text, "%.5f",
                static_cast<double>(percentage(count, total)));
  return text;
}

// --- JSON -----------------------------------------------------------------

class JsonObject {
 public:
  // The braces are tied to the object's lifetime: a nested object must be destroyed before its
  // parent starts another member, or the two would interleave in the shared string. Copying is
  // deleted because a copy would write a second closing brace.
  explicit JsonObject(std::string& out) : out_(out) { out_.push_back('{'); }
  ~JsonObject() { out_.push_back('}'); }
  JsonObject(const JsonObject&) = delete;
  JsonObject& operator=(const JsonObject&) = delete;

  // Starts a member; its value follows.
  std::string& key(std::string_view utf8) {
    // The comma goes in front of each member but the first, so none is left hanging before the
    // closing brace.
    if (!first_) {
      out_.push_back(',');
    }
    first_ = false;
    put_json_string(out_, utf8);
    out_.push_back(':');
    return out_;
  }
  // The value is appended unquoted and unescaped, so it must already be valid JSON, such as a
  // number, true or null. Strings go through text instead.
  void raw(std::string_view name, std::string_view value) {
    key(name).append(value);
  }
  void text(std::string_view name, std::string_view utf8) {
    put_json_string(key(name), utf8);
  }
  void null(std::string_view name) { raw(name, "null"); }

 private:
  std::string& out_;
  bool first_ = true;
};

template <typename T>
std::string json_value(const std::optional<T>& value) {
  return value ? number(*value) : "null";
}

void put_counts(std::string& out, const std::vector<CensusItem>& items) {
  JsonObject object(out);
  for (const CensusItem& item : items) {
    object.raw(list_to_utf8(item.key), number(item.count));
  }
}

void put_keywords(std::string& out, const PlaceCounts& places) {
  JsonObject object(out);
  // The index serves both as the enum value that gives the name and as the position in keywords,
  // so the two must keep the same order.
  for (std::size_t i = 0; i < kEntryKeywordCount; ++i) {
    object.raw(keyword_name(static_cast<EntryKeyword>(i)),
               number(places.keywords[i]));
  }
}

void put_largest_nets(std::string& out, const PlaceCounts& places) {
  out.push_back('[');
  bool first = true;
  for (const NetSize& net : places.largest_nets) {
    if (!first) {
      out.push_back(',');
    }
    first = false;
    // Declared inside the loop body so that its closing brace is written at the end of each pass,
    // ahead of the next comma or the final bracket.
    JsonObject object(out);
    object.raw("zone", number(std::int64_t{net.zone}));
    object.raw("net", number(std::int64_t{net.net}));
    object.raw("entries", number(net.entries));
  }
  out.push_back(']');
}

void put_optional_name(JsonObject& object, std::string_view key,
                       const std::optional<std::string>& name) {
  if (name) {
    object.text(key, name_to_utf8(*name));
  } else {
    object.null(key);
  }
}

void put_header(std::string& out, const ListHeader& header) {
  JsonObject object(out);
  if (header.network) {
    object.text("network", list_to_utf8(*header.network));
  } else {
    object.null("network");
  }
  if (header.date) {
    // Unlike the network name, the date gets no character set conversion, so it has to be valid
    // UTF-8 already.
    object.text("date", *header.date);
  } else {
    object.null("date");
  }
  object.raw("day", json_value(header.day));
  object.raw("crc_stated", json_value(header.crc_stated));
  object.raw("crc_computed", number(std::int64_t{header.crc_computed}));
  // Three states: no value means there is no verdict and gives null, otherwise the bool inside
  // gives true or false.
  const std::optional<bool> ok = header.crc_ok();
  object.raw("crc_ok", !ok ? "null" : (*ok ? "true" : "false"));
}

// --- CSV ------------------------------------------------------------------

// The record's scalar fields, in column order, empty where null.
std::vector<std::pair<std::string_view, std::string>> scalar_cells(
    const Record& record) {
  // The number and order of the cells must not depend on the record: csv_header takes the names
  // from an empty Record, while csv_row writes values alone. A field without a value therefore
  // adds an empty cell and is never skipped.
  std::vector<std::pair<std::string_view, std::string>> cells;
  const bool ok = record.status == ListStatus::ok;
  const Analysis& analysis = record.analysis;
  const std::optional<ListHeader>& header = record.header;
  const auto optional_number = [](const auto& value) {
    return value ? number(*value) : std::string();
  };
  cells.emplace_back("file", name_to_utf8(record.file));
  cells.emplace_back("member",
                     record.member ? name_to_utf8(*record.member) : "");
  cells.emplace_back("rebuilt_from", record.rebuilt_from
                                         ? name_to_utf8(*record.rebuilt_from)
                                         : "");
  cells.emplace_back("status", std::string(status_name(record.status)));
  // The header cells depend on whether there is a header and not on the status, whereas json_line
  // writes the header for an ok record only.
  cells.emplace_back("network", header && header->network
                                    ? list_to_utf8(*header->network)
                                    : "");
  cells.emplace_back("date", header && header->date ? *header->date : "");
  cells.emplace_back("day", header ? optional_number(header->day) : "");
  cells.emplace_back("crc_stated",
                     header ? optional_number(header->crc_stated) : "");
  cells.emplace_back("crc_computed",
                     header ? number(std::int64_t{header->crc_computed}) : "");
  std::string crc_ok;
  // This asks whether there is a verdict, not whether it is true; a mismatch also enters here and
  // becomes "false".
  if (header && header->crc_ok()) {
    crc_ok = *header->crc_ok() ? "true" : "false";
  }
  cells.emplace_back("crc_ok", crc_ok);
  // Left empty unless the status is ok, so that a list that failed cannot be mistaken for one that
  // counted zero.
  cells.emplace_back("lines", ok ? number(analysis.lines) : "");
  cells.emplace_back("entries", ok ? number(analysis.entries) : "");
  cells.emplace_back("counted", ok ? number(analysis.counted()) : "");
  cells.emplace_back("duplicates", ok ? number(analysis.dup_numbers) : "");
  cells.emplace_back("total", ok ? number(analysis.total()) : "");
  for (const ReportItem& item : kReportItems) {
    cells.emplace_back(item.key, ok ? number(analysis.ctrs[item.slot]) : "");
  }
  const PlaceCounts& places = record.places;
  for (std::size_t i = 0; i < kEntryKeywordCount; ++i) {
    cells.emplace_back(keyword_name(static_cast<EntryKeyword>(i)),
                       ok ? number(places.keywords[i]) : "");
  }
  cells.emplace_back("distinct_zones", ok ? number(places.distinct_zones) : "");
  cells.emplace_back("distinct_regions",
                     ok ? number(places.distinct_regions) : "");
  cells.emplace_back("distinct_nets", ok ? number(places.distinct_nets) : "");
  cells.emplace_back("internet",
                     ok ? number(analysis.census.internet_entries) : "");
  cells.emplace_back("same_as",
                     record.same_as ? name_to_utf8(*record.same_as) : "");
  cells.emplace_back("error", failure_text(record));
  return cells;
}

}  // namespace

std::string json_line(const Record& record) {
  std::string out;
  {
    // The enclosing block ends this object, and so writes its closing brace, before the line feed
    // is added.
    JsonObject object(out);
    object.text("file", name_to_utf8(record.file));
    put_optional_name(object, "member", record.member);
    put_optional_name(object, "rebuilt_from", record.rebuilt_from);
    object.text("status", status_name(record.status));
    const bool ok = record.status == ListStatus::ok;
    if (ok && record.header) {
      put_header(object.key("header"), *record.header);
    } else {
      object.null("header");
    }
    const Analysis& analysis = record.analysis;
    if (!ok) {
      // These are the members the other branch writes, in the same order, so that each line has
      // the same keys whatever its status. A member added there must be added here too.
      for (const char* name :
           {"lines", "entries", "counted", "duplicates", "total", "report",
            "percent", "keywords", "distinct_zones", "distinct_regions",
            "distinct_nets", "internet", "largest_nets", "speeds", "flags",
            "zones", "census_truncated"}) {
        object.null(name);
      }
    } else {
      object.raw("lines", number(analysis.lines));
      object.raw("entries", number(analysis.entries));
      object.raw("counted", number(analysis.counted()));
      object.raw("duplicates", number(analysis.dup_numbers));
      const std::int64_t total = analysis.total();
      object.raw("total", number(total));
      {
        // The block closes report before object is used again for the next member.
        JsonObject report(object.key("report"));
        for (const ReportItem& item : kReportItems) {
          report.raw(item.key, number(analysis.ctrs[item.slot]));
        }
      }
      {
        JsonObject percent(object.key("percent"));
        for (const ReportItem& item : kReportItems) {
          // The five decimals stay, trailing zeros included; JSON accepts 12.50000 as a number, so
          // it needs no quotes.
          percent.raw(item.key, percent_text(analysis.ctrs[item.slot], total));
        }
      }
      const PlaceCounts& places = record.places;
      put_keywords(object.key("keywords"), places);
      object.raw("distinct_zones", number(places.distinct_zones));
      object.raw("distinct_regions", number(places.distinct_regions));
      object.raw("distinct_nets", number(places.distinct_nets));
      object.raw("internet", number(analysis.census.internet_entries));
      put_largest_nets(object.key("largest_nets"), places);
      const CensusView census = census_view(analysis.census);
      put_counts(object.key("speeds"), census.speeds);
      put_counts(object.key("flags"), census.flags);
      {
        JsonObject zones(object.key("zones"));
        for (const CensusItem& zone : census.zones) {
          zones.raw(zone.key, number(zone.count));
        }
      }
      object.raw("census_truncated",
                 analysis.census.truncated ? "true" : "false");
    }
    // Last, as in the CSV, where they are the newest columns.
    put_optional_name(object, "same_as", record.same_as);
    if (ok) {
      object.null("error");
    } else {
      object.text("error", failure_text(record));
    }
  }
  out.push_back('\n');
  return out;
}

// Runs scalar_cells on an empty Record and keeps the names, so a column added there appears in the
// header and in the rows together.
std::string csv_header() {
  std::string out;
  bool first = true;
  for (const auto& [name, value] : scalar_cells(Record{})) {
    if (!first) {
      out.push_back(',');
    }
    first = false;
    put_csv_cell(out, name);
  }
  out.append("\r\n");
  return out;
}

std::string csv_row(const Record& record) {
  std::string out;
  bool first = true;
  for (const auto& [name, value] : scalar_cells(record)) {
    if (!first) {
      out.push_back(',');
    }
    first = false;
    put_csv_cell(out, value);
  }
  out.append("\r\n");
  return out;
}

// With no records the result is the header row alone.
std::string csv_table(std::span<const Record> records) {
  std::string out = csv_header();
  for (const Record& record : records) {
    out.append(csv_row(record));
  }
  return out;
}

}  // namespace vork::lists
