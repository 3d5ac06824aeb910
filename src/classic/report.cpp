#include "classic/report.h"

#include <array>
#include <cinttypes>
#include <string_view>

#include "count/report_items.h"

namespace vork {
namespace {

// Where each item stands on the screen: a heading above it, if any, and the
// blanks before its label and after its figures. One entry per item of
// `kReportItems`, in the same order.
struct ItemPlace {
  std::string_view heading;
  std::string_view before;
  std::string_view after;
};

constexpr std::array<ItemPlace, kReportItems.size()> kPlaces{{
    {"                              Modem Speed breakdown\n\n", "     ", "  "},
    {"", "", "  "},
    {"", "", "\n"},
    {"", "    ", "  "},
    {"", "", " "},
    {"", "", "\n"},
    {"\n           Modulation, Error Correction, and Compression "
     "Breakdown\n\n",
     "            ", "  "},
    {"", "          ", "\n"},
    {"", "           ", "  "},
    {"", "      ", "\n"},
    {"", "           ", "  "},
    {"", "      ", "\n"},
    {"", "            ", "\n"},
    {"\n                              Modem Type Breakdown\n\n", "           ",
     "  "},
    {"", "    ", "\n"},
    {"", "            ", "  "},
    {"", "      ", "\n"},
    {"", "       ", "  "},
    {"", "    ", "\n"},
    {"", "             ", "  "},
    {"", "     ", "\n"},
}};

}  // namespace

void print_report(const Counters& ctrs, std::int64_t dup_numbers,
                  Console& console) {
  // Every percentage is of the five speed counts together.
  const std::int64_t total = total_nodes(ctrs);
  console.gotoxy(1, 5);
  for (std::size_t i = 0; i < kReportItems.size(); ++i) {
    const ReportItem& item = kReportItems[i];
    const ItemPlace& place = kPlaces[i];
    console.put(place.heading);
    console.put(place.before);
    console.put(item.label);
    console.print(": %4" PRId64 " (%8.5f%%)", ctrs[item.slot],
                  static_cast<double>(percentage(ctrs[item.slot], total)));
    console.put(place.after);
  }
  console.print("\n                 Duplicate nodelist entries: %4" PRId64
                " (Not counted)",
                dup_numbers);
}

}  // namespace vork
