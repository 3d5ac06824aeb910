#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.h"

namespace vork::lists {

// The trend chart of a run of lists, as one self-contained SVG picture of
// 1200 by 800 units: the counted entries of each list over time (one line
// a network), and below them the share of those entries that list each
// modem technology and the internet, from 2400 bps to IBN.
//
// Lists are placed by the date in their header, whatever order they come
// in. Lists that failed to read are left out. Lists that read whole but
// carry no date are left out too and their names are appended to
// `undated_names`, for the caller to tell. A list without counted entries
// stands in the top panel at 0 and has no shares. With no dated list at all
// the picture says that there is nothing to chart.
//
// The bottom panel shows the shares of one network: `share_network` (as
// same_network_name matches it) when a list of it is charted, else the
// network of the largest list. A line of more than a few dozen points is
// drawn thin, with a marker (and its figures) only at a few of them; the
// line says in data-points how many lists it joins.
//
// Every dot carries its figures in data attributes: data-series (the
// series' key: "counted", or a key of kShareSeries), data-network,
// data-date, data-file and data-member (as the records name them),
// data-count (entries counted in that series), data-base (the list's
// counted entries) and data-value (the count, or the share in percent to
// five decimals).
std::string render_chart(std::span<const Record> records,
                         std::vector<std::string>& undated_names,
                         std::string_view share_network = {});

// The networks named by the lists a chart of `records` places, in the
// order their first list appears.
std::vector<std::string> chart_networks(std::span<const Record> records);

}  // namespace vork::lists
