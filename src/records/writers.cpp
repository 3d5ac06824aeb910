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
#include "records/text_encoding.h"

namespace vork::lists {
namespace {

using Counts = std::vector<std::pair<std::string, std::uint64_t>>;

Counts sorted(const TextCounts& counts) {
  Counts out(counts.begin(), counts.end());
  std::sort(out.begin(), out.end());
  return out;
}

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
  explicit JsonObject(std::string& out) : out_(out) { out_.push_back('{'); }
  ~JsonObject() { out_.push_back('}'); }
  JsonObject(const JsonObject&) = delete;
  JsonObject& operator=(const JsonObject&) = delete;

  // Starts a member; its value follows.
  std::string& key(std::string_view utf8) {
    if (!first_) {
      out_.push_back(',');
    }
    first_ = false;
    put_json_string(out_, utf8);
    out_.push_back(':');
    return out_;
  }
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

void put_counts(std::string& out, const Counts& counts) {
  JsonObject object(out);
  for (const auto& [text, count] : counts) {
    object.raw(list_to_utf8(text), number(count));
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
    object.text("date", *header.date);
  } else {
    object.null("date");
  }
  object.raw("day", json_value(header.day));
  object.raw("crc_stated", json_value(header.crc_stated));
  object.raw("crc_computed", number(std::int64_t{header.crc_computed}));
  const std::optional<bool> ok = header.crc_ok();
  object.raw("crc_ok", !ok ? "null" : (*ok ? "true" : "false"));
}

// --- CSV ------------------------------------------------------------------

// The record's scalar fields, in column order, empty where null.
std::vector<std::pair<std::string_view, std::string>> scalar_cells(
    const Record& record) {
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
  if (header && header->crc_ok()) {
    crc_ok = *header->crc_ok() ? "true" : "false";
  }
  cells.emplace_back("crc_ok", crc_ok);
  cells.emplace_back("lines", ok ? number(analysis.lines) : "");
  cells.emplace_back("entries", ok ? number(analysis.entries) : "");
  cells.emplace_back("counted", ok ? number(analysis.counted()) : "");
  cells.emplace_back("duplicates", ok ? number(analysis.dup_numbers) : "");
  cells.emplace_back("total", ok ? number(analysis.total()) : "");
  for (const ReportItem& item : kReportItems) {
    cells.emplace_back(item.key, ok ? number(analysis.ctrs[item.slot]) : "");
  }
  return cells;
}

}  // namespace

std::string json_line(const Record& record) {
  std::string out;
  {
    JsonObject object(out);
    object.text("file", name_to_utf8(record.file));
    if (record.member) {
      object.text("member", name_to_utf8(*record.member));
    } else {
      object.null("member");
    }
    if (record.rebuilt_from) {
      object.text("rebuilt_from", name_to_utf8(*record.rebuilt_from));
    } else {
      object.null("rebuilt_from");
    }
    object.text("status", status_name(record.status));
    const bool ok = record.status == ListStatus::ok;
    if (ok && record.header) {
      put_header(object.key("header"), *record.header);
    } else {
      object.null("header");
    }
    const Analysis& analysis = record.analysis;
    if (!ok) {
      for (const char* name :
           {"lines", "entries", "counted", "duplicates", "total", "report",
            "percent", "speeds", "flags", "zones", "census_truncated"}) {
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
        JsonObject report(object.key("report"));
        for (const ReportItem& item : kReportItems) {
          report.raw(item.key, number(analysis.ctrs[item.slot]));
        }
      }
      {
        JsonObject percent(object.key("percent"));
        for (const ReportItem& item : kReportItems) {
          percent.raw(item.key, percent_text(analysis.ctrs[item.slot], total));
        }
      }
      put_counts(object.key("speeds"), sorted(analysis.census.speeds));
      put_counts(object.key("flags"), sorted(analysis.census.flags));
      {
        JsonObject zones(object.key("zones"));
        for (const auto& [zone, count] : analysis.census.zones) {
          zones.raw(std::to_string(zone), number(count));
        }
      }
      object.raw("census_truncated",
                 analysis.census.truncated ? "true" : "false");
    }
  }
  out.push_back('\n');
  return out;
}

std::string csv_table(std::span<const Record> records) {
  std::set<std::int32_t> zones;
  std::set<std::string> speeds;
  std::set<std::string> flags;
  for (const Record& record : records) {
    if (record.status != ListStatus::ok) {
      continue;
    }
    const Census& census = record.analysis.census;
    for (const auto& [zone, count] : census.zones) {
      zones.insert(zone);
    }
    for (const auto& [speed, count] : census.speeds) {
      speeds.insert(speed);
    }
    for (const auto& [flag, count] : census.flags) {
      flags.insert(flag);
    }
  }

  std::string out;
  const auto end_row = [&out] { out.append("\r\n"); };
  const auto separate = [&out](bool& first) {
    if (!first) {
      out.push_back(',');
    }
    first = false;
  };
  bool first = true;
  for (const auto& [name, value] : scalar_cells(Record{})) {
    separate(first);
    put_csv_cell(out, name);
  }
  for (const std::int32_t zone : zones) {
    separate(first);
    put_csv_cell(out, "zone_" + std::to_string(zone));
  }
  for (const std::string& speed : speeds) {
    separate(first);
    put_csv_cell(out, "speed_" + list_to_utf8(speed));
  }
  for (const std::string& flag : flags) {
    separate(first);
    put_csv_cell(out, "flag_" + list_to_utf8(flag));
  }
  end_row();

  const auto count_cell = [](const auto& counts, const auto& key) {
    const auto found = counts.find(key);
    return found == counts.end() ? std::string() : number(found->second);
  };
  for (const Record& record : records) {
    first = true;
    for (const auto& [name, value] : scalar_cells(record)) {
      separate(first);
      put_csv_cell(out, value);
    }
    const bool ok = record.status == ListStatus::ok;
    const Census& census = record.analysis.census;
    for (const std::int32_t zone : zones) {
      separate(first);
      out.append(ok ? count_cell(census.zones, zone) : "");
    }
    for (const std::string& speed : speeds) {
      separate(first);
      out.append(ok ? count_cell(census.speeds, speed) : "");
    }
    for (const std::string& flag : flags) {
      separate(first);
      out.append(ok ? count_cell(census.flags, flag) : "");
    }
    end_row();
  }
  return out;
}

}  // namespace vork::lists
