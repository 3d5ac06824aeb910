#include "chart/chart.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "chart/chart_series.h"
#include "chart/svg_text.h"

namespace vork::lists {
namespace {

// The picture's layout, in SVG units at scale 1. Text is never smaller
// than 15 units so that it still reads when the picture is shown at half
// size.
constexpr int kWidth = 1200;
constexpr int kHeight = 800;
constexpr double kPlotLeft = 112;
constexpr double kPlotRight = 930;
constexpr double kLegendLeft = 956;

struct Band {
  double top;
  double bottom;
};
constexpr Band kCountPanel{100, 318};
constexpr Band kSharePanel{380, 688};

enum class Marker { circle, square, triangle_up, diamond, triangle_down };

struct LineStyle {
  std::string_view colour;
  bool dashed;
  Marker marker;
  bool filled;
};

// The Okabe-Ito colours, which readers with any common colour blindness
// tell apart, less its yellow, too pale on white. Ten lines need some
// colours twice: the second line of a colour is dashed, has hollow markers
// of another shape, and belongs to another decade.
constexpr std::string_view kBlack = "#000000";
constexpr std::string_view kOrange = "#E69F00";
constexpr std::string_view kSkyBlue = "#56B4E9";
constexpr std::string_view kGreen = "#009E73";
constexpr std::string_view kBlue = "#0072B2";
constexpr std::string_view kVermilion = "#D55E00";
constexpr std::string_view kPurple = "#CC79A7";
constexpr bool kDashed = true;
constexpr bool kSolid = false;

constexpr std::array<LineStyle, kShareSeries.size()> kShareStyles{{
    {kOrange, kSolid, Marker::circle, true},       // 2400
    {kSkyBlue, kSolid, Marker::square, true},      // 9600
    {kGreen, kSolid, Marker::triangle_up, true},   // HST
    {kPurple, kSolid, Marker::diamond, true},      // PEP
    {kBlue, kSolid, Marker::triangle_down, true},  // v.32
    {kVermilion, kDashed, Marker::square, false},  // v.32bis
    {kBlack, kDashed, Marker::circle, false},      // v.42bis
    {kOrange, kDashed, Marker::diamond, false},    // V.FC
    {kBlue, kDashed, Marker::triangle_up, false},  // V.34
    {kVermilion, kSolid, Marker::circle, true},    // internet
}};

constexpr std::array<LineStyle, 8> kNetworkStyles{{
    {kBlack, kSolid, Marker::circle, true},
    {kBlue, kSolid, Marker::square, true},
    {kVermilion, kSolid, Marker::triangle_up, true},
    {kGreen, kDashed, Marker::diamond, false},
    {kPurple, kDashed, Marker::circle, false},
    {kOrange, kDashed, Marker::square, false},
    {kSkyBlue, kDashed, Marker::triangle_down, false},
    {kBlack, kDashed, Marker::triangle_up, false},
}};

std::string coordinate(double value) { return fixed_decimal(value, 2); }

// At most `limit` characters of `text`, cut between UTF-8 characters, with
// an ellipsis when cut.
std::string shortened(std::string_view text, std::size_t limit) {
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if ((byte & 0xC0U) == 0x80U) {
      continue;
    }
    if (characters == limit) {
      return std::string(text.substr(0, at)) + "\xE2\x80\xA6";
    }
    ++characters;
  }
  return std::string(text);
}

std::size_t character_count(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(),
      [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U; }));
}

// The title's size: 28 units while it fits the width, smaller for a long
// one. A bold character of the sans-serif faces takes at most about 0.63
// of the size on average.
double title_size(std::string_view title) {
  constexpr double kRoom = kWidth - 40;
  const double fitting =
      kRoom / (0.63 * static_cast<double>(character_count(title)));
  return std::clamp(fitting, 16.0, 28.0);
}

std::string network_label(std::string_view network) {
  return network.empty() ? std::string("unnamed network")
                         : shortened(network, 16);
}

// Places days on the x axis, so that years take equal room however the
// lists are spread: at least from New Year's Day of the first list's year to
// that of the year after the last list's, and with a margin of a 25th of the
// time between the lists on each side, so that no dot sits on the frame.
class TimeAxis {
 public:
  TimeAxis(std::int64_t first_day, std::int64_t last_day) {
    const std::int64_t margin = (last_day - first_day) / 25;
    start_ =
        std::min(day_of_new_year(year_of_day(first_day)), first_day - margin);
    end_ =
        std::max(day_of_new_year(year_of_day(last_day) + 1), last_day + margin);
    first_year_ = year_of_day(start_ - 1) + 1;
    last_year_ = year_of_day(end_);
    constexpr std::array<int, 10> kSteps = {1,  2,   5,   10,  20,
                                            50, 100, 200, 500, 1000};
    for (const int step : kSteps) {
      label_step_ = step;
      if ((last_year_ - first_year_) / step <= 10) {
        break;
      }
    }
  }

  double x(std::int64_t day) const {
    return kPlotLeft + (kPlotRight - kPlotLeft) *
                           static_cast<double>(day - start_) /
                           static_cast<double>(end_ - start_);
  }
  // The first and the last year whose New Year's Day is on the axis.
  int first_year() const { return first_year_; }
  int last_year() const { return last_year_; }
  // Years that are multiples of this have a label.
  int label_step() const { return label_step_; }

 private:
  std::int64_t start_ = 0;
  std::int64_t end_ = 0;
  int first_year_ = 0;
  int last_year_ = 0;
  int label_step_ = 1;
};

// Places values on a panel's y axis: from 0 at its bottom to `top` in
// steps of `step`, or on a logarithmic axis from `floor`, a power of ten,
// to `top`, where a value below `floor` (a list without counted entries)
// stands on the bottom edge.
struct ValueAxis {
  Band band;
  double top;
  double step;
  bool logarithmic = false;
  double floor = 1;

  double y(double value) const {
    const double height = band.bottom - band.top;
    if (!logarithmic) {
      return band.bottom - height * value / top;
    }
    const double decades = std::log10(top) - std::log10(floor);
    const double above = std::log10(std::max(value, floor)) - std::log10(floor);
    return band.bottom - height * above / decades;
  }
};

// Steps of 1, 2 or 5 times a power of ten, at most five of them.
ValueAxis count_axis(std::uint64_t largest) {
  if (largest == 0) {
    return {kCountPanel, 10, 2};
  }
  std::uint64_t step = 1;
  for (std::uint64_t power = 1;; power *= 10) {
    if (power * 5 >= largest) {
      step = power;
      break;
    }
    if (power * 10 >= largest) {
      step = power * 2;
      break;
    }
    if (power * 25 >= largest) {
      step = power * 5;
      break;
    }
  }
  const std::uint64_t top = (largest + step - 1) / step * step;
  return {kCountPanel, static_cast<double>(top), static_cast<double>(step)};
}

// The steps of a logarithmic axis: 1, 2 and 5 times each power of ten.
constexpr std::array<std::uint64_t, 3> kLogarithmicSteps = {1, 2, 5};

// From the power of ten at or below `smallest` (at least 1) to the step at or
// above `largest`, so that the largest list is not pressed into the top
// decade.
ValueAxis logarithmic_count_axis(std::uint64_t smallest,
                                 std::uint64_t largest) {
  std::uint64_t floor = 1;
  while (floor <= smallest / 10) {
    floor *= 10;
  }
  std::uint64_t top = 0;
  for (std::uint64_t power = floor; top == 0; power *= 10) {
    for (const std::uint64_t times : kLogarithmicSteps) {
      if (top == 0 && times * power >= largest) {
        top = times * power;
      }
    }
  }
  return {kCountPanel, static_cast<double>(top), 10, true,
          static_cast<double>(floor)};
}

// Shares are shown on the whole scale to 100% so that a small share looks
// small; only a count that passes its base (a speed counted in two fields)
// stretches it.
ValueAxis share_axis(double largest) {
  double top = 100;
  while (top < largest) {
    top += 20;
  }
  return {kSharePanel, top, 20};
}

class SvgWriter {
 public:
  SvgWriter() {
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
            std::to_string(kWidth) + "\" height=\"" + std::to_string(kHeight) +
            "\" viewBox=\"0 0 " + std::to_string(kWidth) + " " +
            std::to_string(kHeight) +
            "\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\">\n";
  }

  void raw(std::string_view text) { out_ += text; }

  void line(double x1, double y1, double x2, double y2,
            std::string_view attributes) {
    out_ += "<line x1=\"" + coordinate(x1) + "\" y1=\"" + coordinate(y1) +
            "\" x2=\"" + coordinate(x2) + "\" y2=\"" + coordinate(y2) + "\" ";
    out_ += attributes;
    out_ += "/>\n";
  }

  // `content` is plain text; it is escaped here.
  void text(double x, double y, std::string_view content,
            std::string_view attributes) {
    out_ += "<text x=\"" + coordinate(x) + "\" y=\"" + coordinate(y) + "\" ";
    out_ += attributes;
    out_ += ">" + xml_escaped(content) + "</text>\n";
  }

  std::string finish() {
    out_ += "</svg>\n";
    return std::move(out_);
  }

 private:
  std::string out_;
};

// The stroke of a line in `style`, for a drawing `unit` units to a unit of
// the picture (a thin line is drawn in tenths).
std::string style_attributes(const LineStyle& style, double unit = 1) {
  std::string attributes = "stroke=\"" + std::string(style.colour) + "\"";
  if (style.dashed) {
    attributes += " stroke-dasharray=\"" + fixed_decimal(9 * unit, 0) + " " +
                  fixed_decimal(5 * unit, 0) + "\"";
  }
  return attributes;
}

// A marker's outline at (x, y); `inside` goes between the element's
// attributes and its end.
std::string marker_element(const LineStyle& style, double x, double y,
                           std::string_view attributes,
                           std::string_view inside) {
  const std::string paint =
      "fill=\"" +
      std::string(style.filled ? style.colour : std::string_view("#FFFFFF")) +
      "\" stroke=\"" + std::string(style.colour) + "\" stroke-width=\"2\"";
  const auto at = [](double dx, double dy, double px, double py) {
    return coordinate(px + dx) + "," + coordinate(py + dy);
  };
  std::string element;
  switch (style.marker) {
    case Marker::circle:
      element = "<circle cx=\"" + coordinate(x) + "\" cy=\"" + coordinate(y) +
                "\" r=\"5.5\" ";
      break;
    case Marker::square:
      element = "<rect x=\"" + coordinate(x - 5) + "\" y=\"" +
                coordinate(y - 5) + "\" width=\"10\" height=\"10\" ";
      break;
    case Marker::triangle_up:
      element = "<polygon points=\"" + at(0, -7, x, y) + " " +
                at(6.5, 4.5, x, y) + " " + at(-6.5, 4.5, x, y) + "\" ";
      break;
    case Marker::triangle_down:
      element = "<polygon points=\"" + at(0, 7, x, y) + " " +
                at(6.5, -4.5, x, y) + " " + at(-6.5, -4.5, x, y) + "\" ";
      break;
    case Marker::diamond:
      element = "<polygon points=\"" + at(0, -7, x, y) + " " +
                at(6.5, 0, x, y) + " " + at(0, 7, x, y) + " " +
                at(-6.5, 0, x, y) + "\" ";
      break;
  }
  const std::string tag = element.substr(1, element.find(' ') - 1);
  element += paint + " " + std::string(attributes);
  if (inside.empty()) {
    return element + "/>\n";
  }
  return element + ">" + std::string(inside) + "</" + tag + ">\n";
}

// One dot of a series and the figures it stands for.
struct Dot {
  std::string_view series;
  const ChartList* list;
  std::uint64_t count;
  std::string value;  // as written in data-value
  double height;      // on the panel's axis
  std::string tooltip;
};

std::string dot_attributes(const Dot& dot) {
  const ChartList& list = *dot.list;
  std::string attributes =
      "class=\"dot\" data-series=\"" + std::string(dot.series) +
      "\" data-network=\"" + xml_escaped(list.network) + "\" data-date=\"" +
      list.date + "\" data-file=\"" + xml_escaped(list.file) + "\"";
  if (list.member) {
    attributes += " data-member=\"" + xml_escaped(*list.member) + "\"";
  }
  return attributes + " data-value=\"" + dot.value + "\" data-count=\"" +
         std::to_string(dot.count) + "\" data-base=\"" +
         std::to_string(list.record->analysis.counted()) + "\"";
}

// A line of more points than this is drawn thin, without a marker at every
// point: the markers of a few dozen weeks would merge into a bar, and their
// figures would make a chart of decades of weekly lists heavy to load.
constexpr std::size_t kMarkedPoints = 40;
// How many markers a thin line keeps, spread along it, so that it can still
// be told from a line of the same colour and matched to its legend.
constexpr std::size_t kKeyMarkers = 6;
// The key markers of the lines of one panel are staggered by this many
// phases, so that the markers of two share lines never sit on one date.
constexpr std::size_t kMarkerPhases = 11;

// Whole tenths of a unit: the coordinates of a thin line's path.
long tenths(double value) { return std::lround(value * 10); }

// The path of a thin line, in tenths of a unit: an absolute move to the
// first point, then each point relative to the one before it, so that a
// weekly point takes a few bytes. A number is set off by a space, or by
// its own minus sign.
std::string compact_path(const std::vector<const Dot*>& dots,
                         const TimeAxis& time, const ValueAxis& axis) {
  std::string path;
  long last_x = 0;
  long last_y = 0;
  for (std::size_t i = 0; i < dots.size(); ++i) {
    const long x = tenths(time.x(dots[i]->list->day));
    const long y = tenths(axis.y(dots[i]->height));
    if (i == 0) {
      path = "M" + std::to_string(x) + " " + std::to_string(y) + "l";
    } else {
      for (const long delta : {x - last_x, y - last_y}) {
        if (delta >= 0 && path.back() != 'l') {
          path += ' ';
        }
        path += std::to_string(delta);
      }
    }
    last_x = x;
    last_y = y;
  }
  if (path.back() == 'l') {
    path.pop_back();
  }
  return path;
}

// Which of `count` points of a thin line carry a key marker: spread evenly,
// shifted by the line's `phase` (below kMarkerPhases).
std::vector<std::size_t> key_marker_indices(std::size_t count,
                                            std::size_t phase) {
  std::vector<std::size_t> indices;
  for (std::size_t k = 0; k < kKeyMarkers; ++k) {
    const std::size_t position = k * kMarkerPhases + phase % kMarkerPhases;
    indices.push_back(count * position / (kKeyMarkers * kMarkerPhases));
  }
  return indices;
}

void draw_marker(SvgWriter& svg, const TimeAxis& time, const ValueAxis& axis,
                 const LineStyle& style, const Dot& dot) {
  const std::string tooltip = "<title>" + xml_escaped(dot.tooltip) + "</title>";
  svg.raw(marker_element(style, time.x(dot.list->day), axis.y(dot.height),
                         dot_attributes(dot), tooltip));
}

// A line of a few dozen points at most: a polyline with a marker on each.
void draw_marked_line(SvgWriter& svg, const TimeAxis& time,
                      const ValueAxis& axis, const LineStyle& style,
                      std::string_view key, std::string_view network,
                      const std::vector<const Dot*>& dots) {
  if (dots.size() > 1) {  // a lone dot needs no line
    std::string points;
    for (const Dot* dot : dots) {
      if (!points.empty()) {
        points += ' ';
      }
      points += coordinate(time.x(dot->list->day)) + "," +
                coordinate(axis.y(dot->height));
    }
    svg.raw("<polyline class=\"line\" data-series=\"" + std::string(key) +
            "\" data-network=\"" + xml_escaped(network) + "\" data-points=\"" +
            std::to_string(dots.size()) + "\" points=\"" + points +
            "\" fill=\"none\" " + style_attributes(style) +
            " stroke-width=\"2.5\" stroke-linejoin=\"round\"/>\n");
  }
  for (const Dot* dot : dots) {
    draw_marker(svg, time, axis, style, *dot);
  }
}

// A line of many points: thin, its tooltip saying what it spans, and a few
// key markers on it.
void draw_thin_line(SvgWriter& svg, const TimeAxis& time, const ValueAxis& axis,
                    const LineStyle& style, std::string_view key,
                    std::string_view label, std::string_view network,
                    const std::vector<const Dot*>& dots, std::size_t phase) {
  const std::string tooltip =
      network_label(network) + ": " + std::string(label) + ", " +
      grouped_integer(dots.size()) + " lists from " + dots.front()->list->date +
      " to " + dots.back()->list->date;
  svg.raw("<path class=\"line\" data-series=\"" + std::string(key) +
          "\" data-network=\"" + xml_escaped(network) + "\" data-points=\"" +
          std::to_string(dots.size()) +
          "\" transform=\"scale(0.1)\" fill=\"none\" " +
          style_attributes(style, 10) +
          " stroke-width=\"14\" stroke-linejoin=\"round\" d=\"" +
          compact_path(dots, time, axis) + "\"><title>" + xml_escaped(tooltip) +
          "</title></path>\n");
  for (const std::size_t index : key_marker_indices(dots.size(), phase)) {
    draw_marker(svg, time, axis, style, *dots[index]);
  }
}

// A series' line through its dots, one line a network: one network's size
// says nothing of another's.
void draw_series(SvgWriter& svg, const TimeAxis& time, const ValueAxis& axis,
                 const LineStyle& style, std::string_view key,
                 std::string_view label, const std::vector<Dot>& dots,
                 std::size_t phase) {
  std::map<std::string_view, std::vector<const Dot*>> lines;
  for (const Dot& dot : dots) {
    lines[dot.list->network].push_back(&dot);
  }
  for (const auto& [network, line] : lines) {
    if (line.size() > kMarkedPoints) {
      draw_thin_line(svg, time, axis, style, key, label, network, line, phase);
    } else {
      draw_marked_line(svg, time, axis, style, key, network, line);
    }
  }
}

void draw_time_grid(SvgWriter& svg, const TimeAxis& time, Band band,
                    bool labelled) {
  const int span = time.last_year() - time.first_year();
  for (int year = time.first_year(); year <= time.last_year(); ++year) {
    const bool major = year % time.label_step() == 0;
    if (!major && span > 60) {
      continue;
    }
    const double x = time.x(day_of_new_year(year));
    svg.line(x, band.top, x, band.bottom,
             major ? "stroke=\"#D0D0D0\" stroke-width=\"1\""
                   : "stroke=\"#EEEEEE\" stroke-width=\"1\"");
    if (major && labelled) {
      svg.text(x, band.bottom + 24, std::to_string(year),
               "font-size=\"17\" text-anchor=\"middle\" fill=\"#222222\"");
    }
  }
}

void draw_value_line(SvgWriter& svg, const ValueAxis& axis, double value,
                     std::string_view colour, const std::string& label) {
  const double y = axis.y(value);
  svg.line(kPlotLeft, y, kPlotRight, y,
           "stroke=\"" + std::string(colour) + "\" stroke-width=\"1\"");
  if (!label.empty()) {
    svg.text(kPlotLeft - 10, y + 6, label,
             "font-size=\"17\" text-anchor=\"end\" fill=\"#222222\"");
  }
}

// A line and a label at each power of ten, and fainter lines at 2 and 5
// times it, labelled too while a decade has room for three labels.
void draw_logarithmic_grid(SvgWriter& svg, const ValueAxis& axis) {
  const double decade = (axis.band.bottom - axis.band.top) /
                        (std::log10(axis.top) - std::log10(axis.floor));
  const bool label_between = decade >= 66;
  const auto floor = static_cast<std::uint64_t>(axis.floor);
  const auto top = static_cast<std::uint64_t>(axis.top);
  for (std::uint64_t power = floor; power <= top; power *= 10) {
    for (const std::uint64_t times : kLogarithmicSteps) {
      const std::uint64_t value = times * power;
      if (value > top) {
        break;
      }
      const bool major = times == 1;
      const std::string label = major || label_between || value == top
                                    ? grouped_integer(value)
                                    : std::string();
      draw_value_line(svg, axis, static_cast<double>(value),
                      major ? "#D0D0D0" : "#EBEBEB", label);
    }
  }
}

void draw_value_grid(SvgWriter& svg, const ValueAxis& axis, bool percent) {
  if (axis.logarithmic) {
    draw_logarithmic_grid(svg, axis);
    return;
  }
  const long steps = std::lround(axis.top / axis.step);
  for (long step = 0; step <= steps; ++step) {
    const double value = axis.step * static_cast<double>(step);
    draw_value_line(svg, axis, value, "#D0D0D0",
                    percent
                        ? fixed_decimal(value, 0) + "%"
                        : grouped_integer(static_cast<std::uint64_t>(value)));
  }
}

void draw_panel_frame(SvgWriter& svg, Band band, std::string_view title) {
  svg.raw("<rect x=\"" + coordinate(kPlotLeft) + "\" y=\"" +
          coordinate(band.top) + "\" width=\"" +
          coordinate(kPlotRight - kPlotLeft) + "\" height=\"" +
          coordinate(band.bottom - band.top) +
          "\" fill=\"none\" stroke=\"#888888\" stroke-width=\"1\"/>\n");
  const double middle = (band.top + band.bottom) / 2;
  svg.text(0, 0, title,
           "font-size=\"18\" text-anchor=\"middle\" fill=\"#222222\" "
           "transform=\"translate(30," +
               coordinate(middle) + ") rotate(-90)\"");
}

// A legend row: a piece of the line with its marker, then the label.
void draw_legend_row(SvgWriter& svg, double y, const LineStyle& style,
                     std::string_view key, std::string_view label,
                     std::string_view note) {
  svg.raw("<g class=\"legend\" data-series=\"" + std::string(key) + "\">\n");
  svg.line(kLegendLeft, y, kLegendLeft + 40, y,
           style_attributes(style) + " stroke-width=\"2.5\"");
  svg.raw(marker_element(style, kLegendLeft + 20, y, "", ""));
  svg.text(kLegendLeft + 50, y + 6, label, "font-size=\"17\" fill=\"#111111\"");
  if (!note.empty()) {
    svg.text(kLegendLeft + 50, y + 25, note,
             "font-size=\"15\" fill=\"#555555\"");
  }
  svg.raw("</g>\n");
}

std::string plural(std::size_t count, std::string_view one,
                   std::string_view many) {
  return grouped_integer(count) + " " + std::string(count == 1 ? one : many);
}

std::string title_of(const std::vector<ChartList>& lists,
                     const std::vector<std::string>& networks) {
  // Three names fit the title's line; more are counted.
  constexpr std::size_t kNamed = 3;
  const bool all_named = networks.size() <= kNamed;
  const std::size_t named = all_named ? networks.size() : kNamed;
  std::string names;
  for (std::size_t i = 0; i < named; ++i) {
    if (i > 0) {
      names += all_named && i + 1 == named ? " and " : ", ";
    }
    names += network_label(networks[i]);
  }
  const std::string& first = lists.front().date;
  const std::string& last = lists.back().date;
  const std::string dates = first == last ? first : first + " to " + last;
  if (!all_named) {
    return "Nodelists of " + std::to_string(networks.size()) +
           " networks: " + names + " and " +
           std::to_string(networks.size() - kNamed) + " more, " + dates;
  }
  return names + (lists.size() == 1 ? " nodelist, " : " nodelists, ") + dates;
}

// A network's size: the counted entries of its largest list.
std::uint64_t network_size(const std::vector<ChartList>& lists,
                           std::string_view network) {
  std::uint64_t size = 0;
  for (const ChartList& list : lists) {
    if (list.network == network) {
      size = std::max(size, list.record->analysis.counted());
    }
  }
  return size;
}

// A linear axis, unless the largest network is more than a hundred times
// the smallest: then the small one would be a line along the bottom, and a
// logarithmic axis shows both.
ValueAxis count_axis_of(const std::vector<ChartList>& lists,
                        const std::vector<std::string>& networks) {
  std::uint64_t largest = 0;
  std::uint64_t smallest_network = 0;
  std::uint64_t smallest_list = 0;
  for (const std::string& network : networks) {
    const std::uint64_t size = network_size(lists, network);
    largest = std::max(largest, size);
    if (size > 0 && (smallest_network == 0 || size < smallest_network)) {
      smallest_network = size;
    }
  }
  for (const ChartList& list : lists) {
    const std::uint64_t counted = list.record->analysis.counted();
    if (counted > 0 && (smallest_list == 0 || counted < smallest_list)) {
      smallest_list = counted;
    }
  }
  if (smallest_network > 0 && largest > 100 * smallest_network) {
    return logarithmic_count_axis(smallest_list, largest);
  }
  return count_axis(largest);
}

void draw_count_panel(SvgWriter& svg, const TimeAxis& time,
                      const std::vector<ChartList>& lists,
                      const std::vector<std::string>& networks) {
  const ValueAxis axis = count_axis_of(lists, networks);
  draw_time_grid(svg, time, kCountPanel, true);
  draw_value_grid(svg, axis, false);
  draw_panel_frame(svg, kCountPanel, "Counted entries");
  if (axis.logarithmic) {
    svg.text(kPlotRight, kCountPanel.top - 7, "Logarithmic scale",
             "class=\"scale\" font-size=\"15\" text-anchor=\"end\" "
             "fill=\"#333333\"");
  }

  // Five rows fit beside the panel; beyond that the last row counts the rest.
  constexpr std::size_t kRows = 5;
  for (std::size_t n = 0; n < networks.size(); ++n) {
    const LineStyle& style = kNetworkStyles[n % kNetworkStyles.size()];
    std::vector<Dot> dots;
    for (const ChartList& list : lists) {
      if (list.network != networks[n]) {
        continue;
      }
      const std::uint64_t counted = list.record->analysis.counted();
      dots.push_back({"counted", &list, counted, std::to_string(counted),
                      static_cast<double>(counted),
                      network_label(list.network) + " " + list.date + " (" +
                          list.name + "): " + grouped_integer(counted) +
                          " counted entries"});
    }
    draw_series(svg, time, axis, style, "counted", "counted entries", dots,
                n % kMarkerPhases);
    const double y = kCountPanel.top + 16 + 44 * static_cast<double>(n);
    if (n + 1 < kRows || networks.size() == kRows) {
      draw_legend_row(svg, y, style, "counted", network_label(networks[n]),
                      plural(dots.size(), "list", "lists"));
    } else if (n + 1 == kRows) {
      svg.text(
          kLegendLeft, y + 6,
          "and " + plural(networks.size() - n, "more network", "more networks"),
          "font-size=\"17\" fill=\"#111111\"");
    }
  }
}

// The network whose shares are drawn: the one named, else the largest (the
// first of the largest, as the networks are ordered).
std::string share_network_of(const std::vector<ChartList>& lists,
                             const std::vector<std::string>& networks,
                             std::string_view named) {
  if (!named.empty()) {
    for (const std::string& network : networks) {
      if (same_network_name(network, named)) {
        return network;
      }
    }
  }
  std::string largest = networks.front();
  std::uint64_t largest_size = network_size(lists, largest);
  for (const std::string& network : networks) {
    const std::uint64_t size = network_size(lists, network);
    if (size > largest_size) {
      largest = network;
      largest_size = size;
    }
  }
  return largest;
}

// Which network the share panel shows, and how to see another.
std::string share_heading(std::string_view network, std::size_t networks,
                          bool named) {
  std::string heading = "Shares of " + network_label(network);
  if (networks > 1) {
    const std::string count = std::to_string(networks);
    heading += named ? ", as --network asks (one of " + count + " networks)"
                     : ", the largest of " + count +
                           " networks (--network NAME shows another)";
  }
  return heading;
}

void draw_share_panel(SvgWriter& svg, const TimeAxis& time,
                      const std::vector<ChartList>& all_lists,
                      const std::vector<std::string>& networks,
                      std::string_view named) {
  const std::string network = share_network_of(all_lists, networks, named);
  std::vector<ChartList> lists;
  std::copy_if(
      all_lists.begin(), all_lists.end(), std::back_inserter(lists),
      [&network](const ChartList& list) { return list.network == network; });
  std::array<std::vector<Dot>, kShareSeries.size()> dots;
  double largest = 0;
  for (std::size_t s = 0; s < kShareSeries.size(); ++s) {
    const ShareSeries& series = kShareSeries[s];
    for (const ChartList& list : lists) {
      const Analysis& analysis = list.record->analysis;
      const std::uint64_t count = series.count(analysis);
      const std::optional<double> share =
          share_percent(count, analysis.counted());
      if (!share) {
        continue;
      }
      largest = std::max(largest, *share);
      dots[s].push_back(
          {series.key, &list, count, fixed_decimal(*share, 5), *share,
           network_label(list.network) + " " + list.date + " (" + list.name +
               "): " + std::string(series.label) + " " +
               grouped_integer(count) + " of " +
               grouped_integer(analysis.counted()) + " counted entries, " +
               fixed_decimal(*share, 2) + "%"});
    }
  }
  const ValueAxis axis = share_axis(largest);
  draw_time_grid(svg, time, kSharePanel, true);
  draw_value_grid(svg, axis, true);
  draw_panel_frame(svg, kSharePanel, "Share of counted entries");
  svg.text(kPlotLeft, kSharePanel.top - 9,
           share_heading(network, networks.size(), !named.empty()),
           "class=\"share-network\" data-network=\"" + xml_escaped(network) +
               "\" font-size=\"17\" font-weight=\"bold\" fill=\"#111111\"");
  if (dots[0].empty()) {
    svg.text((kPlotLeft + kPlotRight) / 2,
             (kSharePanel.top + kSharePanel.bottom) / 2,
             "No list has counted entries, so there are no shares to show.",
             "font-size=\"18\" text-anchor=\"middle\" fill=\"#444444\"");
  }
  for (std::size_t s = 0; s < kShareSeries.size(); ++s) {
    draw_series(svg, time, axis, kShareStyles[s], kShareSeries[s].key,
                kShareSeries[s].label, dots[s], s);
    draw_legend_row(svg, kSharePanel.top + 14 + 30 * static_cast<double>(s),
                    kShareStyles[s], kShareSeries[s].key, kShareSeries[s].label,
                    "");
  }
}

std::string empty_chart(std::size_t undated) {
  SvgWriter svg;
  svg.raw("<title>vork trend chart: no list to chart</title>\n");
  svg.raw("<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n");
  svg.text(kWidth / 2.0, 360, "No list to chart",
           "font-size=\"28\" font-weight=\"bold\" text-anchor=\"middle\"");
  svg.text(kWidth / 2.0, 404,
           undated == 0 ? "No list was read whole."
                        : "None of the lists read has a date in its header (" +
                              plural(undated, "list", "lists") + " without).",
           "font-size=\"18\" text-anchor=\"middle\" fill=\"#444444\"");
  return svg.finish();
}

}  // namespace

std::vector<std::string> chart_networks(std::span<const Record> records) {
  return networks_of_lists(select_chart_lists(records).dated);
}

std::string render_chart(std::span<const Record> records,
                         std::vector<std::string>& undated_names,
                         std::string_view share_network) {
  ChartSelection selection = select_chart_lists(records);
  undated_names.insert(undated_names.end(), selection.undated.begin(),
                       selection.undated.end());
  const std::vector<ChartList>& lists = selection.dated;
  if (lists.empty()) {
    return empty_chart(selection.undated.size());
  }
  const std::vector<std::string> networks = networks_of_lists(lists);
  const std::string title = title_of(lists, networks);
  const TimeAxis time(lists.front().day, lists.back().day);

  SvgWriter svg;
  svg.raw("<title>" + xml_escaped(title) + "</title>\n");
  svg.raw(
      "<desc>Made by vork. Top: the counted entries of each list. Bottom: "
      "the share of those entries that list each technology.</desc>\n");
  svg.raw("<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n");
  svg.text(kWidth / 2.0, 40, title,
           "font-size=\"" + fixed_decimal(title_size(title), 1) +
               "\" font-weight=\"bold\" text-anchor=\"middle\" "
               "fill=\"#000000\"");
  svg.text(kWidth / 2.0, 70,
           plural(lists.size(), "list", "lists") +
               "; counted entries leave out those that repeat a phone number",
           "font-size=\"17\" text-anchor=\"middle\" fill=\"#333333\"");
  draw_count_panel(svg, time, lists, networks);
  draw_share_panel(svg, time, lists, networks, share_network);
  svg.text((kPlotLeft + kPlotRight) / 2, 740, "Date in the list's header",
           "font-size=\"18\" text-anchor=\"middle\" fill=\"#222222\"");
  svg.text(kPlotLeft, 778,
           "Internet: entries listing any of IBN, IFC, ITN, IVM, IFT or INA. "
           "2400 to v.42bis are counted as in vork's report.",
           "font-size=\"16\" fill=\"#444444\"");
  return svg.finish();
}

}  // namespace vork::lists
