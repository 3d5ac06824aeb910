#include "nodes/row_writers.h"

#include <charconv>

#include "records/cells.h"
#include "records/text_encoding.h"

namespace vork::nodes {
namespace {

void put_number(std::string& out, std::uint64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

bool needs_quotes(std::string_view text) {
  return text.find_first_of(",\"\r\n") != std::string_view::npos;
}

// A cell of the list's own text.
void put_csv_text(std::string& out, std::string_view text) {
  if (!needs_quotes(text)) {
    lists::append_list_text(out, text);
    return;
  }
  lists::put_csv_cell(out, lists::list_to_utf8(text));
}

bool needs_json_escape(std::string_view text) {
  for (const char c : text) {
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
      return true;
    }
  }
  return false;
}

void put_json_text(std::string& out, std::string_view text) {
  if (needs_json_escape(text)) {
    lists::put_json_string(out, lists::list_to_utf8(text));
    return;
  }
  out.push_back('"');
  lists::append_list_text(out, text);
  out.push_back('"');
}

void put_optional_figure(std::string& out,
                         const std::optional<std::uint32_t>& value, bool json) {
  if (value) {
    put_number(out, *value);
  } else if (json) {
    out.append("null");
  }
}

void put_address(std::string& out, const NodePlace& place, bool json) {
  if (!place.net || !place.node) {
    if (json) {
      out.append("null");
    }
    return;
  }
  if (json) {
    out.push_back('"');
  }
  if (place.zone) {
    put_number(out, *place.zone);
    out.push_back(':');
  }
  put_number(out, *place.net);
  out.push_back('/');
  put_number(out, *place.node);
  if (json) {
    out.push_back('"');
  }
}

}  // namespace

std::string csv_row_header() {
  std::string out;
  for (const char* column : kRowColumns) {
    if (!out.empty()) {
      out.push_back(',');
    }
    out.append(column);
  }
  out.append("\r\n");
  return out;
}

RowWriter::RowWriter(const RowList& list, bool json) : json_(json) {
  using lists::list_to_utf8;
  using lists::name_to_utf8;
  const auto put_cell = [&](const char* key,
                            const std::optional<std::string>& utf8) {
    if (json_) {
      lists::put_json_string(list_cells_, key);
      list_cells_.push_back(':');
      if (utf8) {
        lists::put_json_string(list_cells_, *utf8);
      } else {
        list_cells_.append("null");
      }
    } else if (utf8) {
      lists::put_csv_cell(list_cells_, *utf8);
    }
    list_cells_.push_back(',');
  };
  const auto latin1 = [&](const std::optional<std::string>& text) {
    return text ? std::optional(list_to_utf8(*text)) : std::nullopt;
  };
  if (json_) {
    list_cells_.push_back('{');
  }
  put_cell("file", name_to_utf8(list.file));
  put_cell("member", list.member ? std::optional(name_to_utf8(*list.member))
                                 : std::nullopt);
  put_cell("network", latin1(list.network));
  put_cell("date", latin1(list.date));
}

void RowWriter::put(std::string& out, const NodeRow& row) const {
  if (json_) {
    put_json(out, row);
  } else {
    put_csv(out, row);
  }
}

void RowWriter::put_csv(std::string& out, const NodeRow& row) const {
  out.append(list_cells_);
  put_number(out, row.line);
  out.push_back(',');
  put_csv_text(out, row.keyword);
  for (const auto* figure :
       {&row.place.zone, &row.place.region, &row.place.net, &row.place.node}) {
    out.push_back(',');
    put_optional_figure(out, *figure, false);
  }
  out.push_back(',');
  put_address(out, row.place, false);
  const EntryFields& f = row.fields;
  for (const std::string_view field :
       {f.name, f.location, f.sysop, f.phone, f.speed, f.flags}) {
    out.push_back(',');
    put_csv_text(out, field);
  }
  out.append(row.duplicate ? ",true\r\n" : ",false\r\n");
}

void RowWriter::put_json(std::string& out, const NodeRow& row) const {
  out.append(list_cells_);
  out.append("\"line\":");
  put_number(out, row.line);
  out.append(",\"keyword\":");
  put_json_text(out, row.keyword);
  const char* const keys[] = {
      ",\"zone\":", ",\"region\":", ",\"net\":", ",\"node\":"};
  const std::optional<std::uint32_t>* const figures[] = {
      &row.place.zone, &row.place.region, &row.place.net, &row.place.node};
  for (int i = 0; i < 4; ++i) {
    out.append(keys[i]);
    put_optional_figure(out, *figures[i], true);
  }
  out.append(",\"address\":");
  put_address(out, row.place, true);
  const EntryFields& f = row.fields;
  const char* const names[] = {",\"name\":",  ",\"location\":", ",\"sysop\":",
                               ",\"phone\":", ",\"speed\":",    ",\"flags\":"};
  const std::string_view fields[] = {f.name,  f.location, f.sysop,
                                     f.phone, f.speed,    f.flags};
  for (int i = 0; i < 6; ++i) {
    out.append(names[i]);
    put_json_text(out, fields[i]);
  }
  out.append(row.duplicate ? ",\"duplicate\":true}\n"
                           : ",\"duplicate\":false}\n");
}

}  // namespace vork::nodes
