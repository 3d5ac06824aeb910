#include "nodes/row_writers.h"

#include "records/cells.h"
#include "records/text_encoding.h"

namespace vork::nodes {
namespace {

using lists::latin1_to_utf8;
using lists::name_to_utf8;

std::string figure(const std::optional<std::uint32_t>& value) {
  return value ? std::to_string(*value) : std::string();
}

// The values of a row, in column order; null where JSON writes null.
struct Cell {
  enum class Kind { text, number, boolean, null } kind;
  std::string text;
};

template <typename Put>
void each_cell(const RowList& list, const NodeRow& row, Put put) {
  const auto text = [](std::string value) {
    return Cell{Cell::Kind::text, std::move(value)};
  };
  const auto optional_text = [&](const std::optional<std::string>& value,
                                 bool latin1) {
    if (!value) {
      return Cell{Cell::Kind::null, {}};
    }
    return text(latin1 ? latin1_to_utf8(*value) : name_to_utf8(*value));
  };
  const auto number = [](const std::optional<std::uint32_t>& value) {
    return value ? Cell{Cell::Kind::number, figure(value)}
                 : Cell{Cell::Kind::null, {}};
  };
  const std::string address = row.place.address();
  const EntryFields& f = row.fields;
  put(text(name_to_utf8(list.file)));
  put(optional_text(list.member, false));
  put(optional_text(list.network, true));
  put(optional_text(list.date, true));
  put(Cell{Cell::Kind::number, std::to_string(row.line)});
  put(text(latin1_to_utf8(row.keyword)));
  put(number(row.place.zone));
  put(number(row.place.region));
  put(number(row.place.net));
  put(number(row.place.node));
  put(address.empty() ? Cell{Cell::Kind::null, {}} : text(address));
  put(text(latin1_to_utf8(f.name)));
  put(text(latin1_to_utf8(f.location)));
  put(text(latin1_to_utf8(f.sysop)));
  put(text(latin1_to_utf8(f.phone)));
  put(text(latin1_to_utf8(f.speed)));
  put(text(latin1_to_utf8(f.flags)));
  put(Cell{Cell::Kind::boolean, row.duplicate ? "true" : "false"});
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

void put_csv_row(std::string& out, const RowList& list, const NodeRow& row) {
  bool first = true;
  each_cell(list, row, [&](const Cell& cell) {
    if (!first) {
      out.push_back(',');
    }
    first = false;
    lists::put_csv_cell(out, cell.text);
  });
  out.append("\r\n");
}

void put_json_row(std::string& out, const RowList& list, const NodeRow& row) {
  std::size_t column = 0;
  out.push_back('{');
  each_cell(list, row, [&](const Cell& cell) {
    if (column > 0) {
      out.push_back(',');
    }
    lists::put_json_string(out, kRowColumns[column++]);
    out.push_back(':');
    switch (cell.kind) {
      case Cell::Kind::text:
        lists::put_json_string(out, cell.text);
        break;
      case Cell::Kind::number:
      case Cell::Kind::boolean:
        out.append(cell.text);
        break;
      case Cell::Kind::null:
        out.append("null");
        break;
    }
  });
  out.append("}\n");
}

}  // namespace vork::nodes
