#include "report.h"

#include <cinttypes>

namespace vork {
namespace {

// One "label: count (percent%)" item; `format` holds the label and what
// surrounds the item.
void print_item(Console& console, const char* format, std::int64_t count,
                float pct) {
  console.print(format, count, static_cast<double>(pct));
}

}  // namespace

float percentage(std::int64_t count, std::int64_t total_nodes) {
  if (total_nodes == 0) {
    return 0.0F;
  }
  constexpr float kHundred = 100.0F;
  return static_cast<float>(static_cast<double>(count) /
                            static_cast<double>(total_nodes) *
                            static_cast<double>(kHundred));
}

void print_report(const Counters& ctrs, std::int64_t dup_numbers,
                  Console& console) {
  const std::int64_t total_nodes =
      ctrs[k300] + ctrs[k1200] + ctrs[k2400] + ctrs[k4800] + ctrs[k9600];
  std::array<float, 30> pct{};
  for (int slot = 1; slot <= 20; ++slot) {
    pct[slot] = percentage(ctrs[slot], total_nodes);
  }
  const auto item = [&](const char* format, int slot) {
    print_item(console, format, ctrs[slot], pct[slot]);
  };

  console.gotoxy(1, 5);
  console.put("                              Modem Speed breakdown\n\n");
  item("     300: %4" PRId64 " (%8.5f%%)  ", k300);
  item("1200: %4" PRId64 " (%8.5f%%)  ", k1200);
  item("2400: %4" PRId64 " (%8.5f%%)\n", k2400);
  item("    4800: %4" PRId64 " (%8.5f%%)  ", k4800);
  item("9600: %4" PRId64 " (%8.5f%%) ", k9600);
  console.put("14400:    0 ( 0.00000%)\n");

  console.put(
      "\n           Modulation, Error Correction, and Compression "
      "Breakdown\n\n");
  item("            HST: %4" PRId64 " (%8.5f%%)  ", kHst);
  item("          PEP: %4" PRId64 " (%8.5f%%)\n", kPep);
  item("           v.32: %4" PRId64 " (%8.5f%%)  ", kV32);
  item("      v.32bis: %4" PRId64 " (%8.5f%%)\n", kV32bis);
  item("           v.42: %4" PRId64 " (%8.5f%%)  ", kV42);
  item("      v.42bis: %4" PRId64 " (%8.5f%%)\n", kV42bis);
  item("            MNP: %4" PRId64 " (%8.5f%%)\n", kMnp);

  console.put("\n                              Modem Type Breakdown\n\n");
  item("           Old USR DS: %4" PRId64 " (%8.5f%%)  ", kOldUsrDs);
  item("    New USR DS: %4" PRId64 " (%8.5f%%)\n", kNewUsrDs);
  item("            Only v.32: %4" PRId64 " (%8.5f%%)  ", kOnlyV32);
  item("      Only HST: %4" PRId64 " (%8.5f%%)\n", kOnlyHst);
  item("       v.32 & v.32bis: %4" PRId64 " (%8.5f%%)  ", kV32AndV32bis);
  item("    v.32 & PEP: %4" PRId64 " (%8.5f%%)\n", kV32AndPep);
  item("             Only PEP: %4" PRId64 " (%8.5f%%)  ", kOnlyPep);
  item("     *C Errors: %4" PRId64 " (%8.5f%%)\n", kCombinationErrors);

  console.print("\n                 Duplicate nodelist entries: %4" PRId64
                " (Not counted)",
                dup_numbers);
}

}  // namespace vork
