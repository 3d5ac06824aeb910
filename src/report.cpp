/*
 * Turns the counters into one text screen by walking a constant table of pieces from top to
 * bottom. print_report first works out the percentages from the sum of the five speed counts, then
 * writes each heading as it stands and each counted piece with its slot's count and percentage.
 * One slot number picks both values, so the table, the counters and the percentage array must keep
 * the same numbering.
 */
#include "report.h"

#include <cinttypes>

namespace vork {
namespace {

// One piece of the report, in the order they are written: fixed text (slot
// 0), or a printf format for one count and its percentage and the slot they
// come from.
struct Piece {
  const char* text;
  int slot;
};

// A counted piece must take one 64-bit integer and then one double, since those are what
// print_report passes for it. Its percent signs are doubled for printf; the 14400 line has slot 0
// and goes through put, hence its single one.
constexpr Piece kPieces[] = {
    {"                              Modem Speed breakdown\n\n", 0},
    {"     300: %4" PRId64 " (%8.5f%%)  ", k300},
    {"1200: %4" PRId64 " (%8.5f%%)  ", k1200},
    {"2400: %4" PRId64 " (%8.5f%%)\n", k2400},
    {"    4800: %4" PRId64 " (%8.5f%%)  ", k4800},
    {"9600: %4" PRId64 " (%8.5f%%) ", k9600},
    // Nothing counts 14400: the report predates it.
    {"14400:    0 ( 0.00000%)\n", 0},
    {"\n           Modulation, Error Correction, and Compression "
     "Breakdown\n\n",
     0},
    {"            HST: %4" PRId64 " (%8.5f%%)  ", kHst},
    {"          PEP: %4" PRId64 " (%8.5f%%)\n", kPep},
    {"           v.32: %4" PRId64 " (%8.5f%%)  ", kV32},
    {"      v.32bis: %4" PRId64 " (%8.5f%%)\n", kV32bis},
    {"           v.42: %4" PRId64 " (%8.5f%%)  ", kV42},
    {"      v.42bis: %4" PRId64 " (%8.5f%%)\n", kV42bis},
    {"            MNP: %4" PRId64 " (%8.5f%%)\n", kMnp},
    {"\n                              Modem Type Breakdown\n\n", 0},
    {"           Old USR DS: %4" PRId64 " (%8.5f%%)  ", kOldUsrDs},
    {"    New USR DS: %4" PRId64 " (%8.5f%%)\n", kNewUsrDs},
    {"            Only v.32: %4" PRId64 " (%8.5f%%)  ", kOnlyV32},
    {"      Only HST: %4" PRId64 " (%8.5f%%)\n", kOnlyHst},
    {"       v.32 & v.32bis: %4" PRId64 " (%8.5f%%)  ", kV32AndV32bis},
    {"    v.32 & PEP: %4" PRId64 " (%8.5f%%)\n", kV32AndPep},
    {"             Only PEP: %4" PRId64 " (%8.5f%%)  ", kOnlyPep},
    {"     *C Errors: %4" PRId64 " (%8.5f%%)\n", kCombinationErrors},
};

}  // namespace

float percentage(std::int64_t count, std::int64_t total_nodes) {
  // Without this test 0 of 0 would be a division of zero by zero and show as nan.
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
  // Every percentage is of the five speed counts together.
  const std::int64_t total_nodes =
      ctrs[k300] + ctrs[k1200] + ctrs[k2400] + ctrs[k4800] + ctrs[k9600];
  // Index 0 stays unused so that a slot needs no shifting.
  std::array<float, 30> pct{};
  for (int slot = 1; slot <= 20; ++slot) {
    pct[slot] = percentage(ctrs[slot], total_nodes);
  }

  console.gotoxy(1, 5);
  for (const Piece& piece : kPieces) {
    if (piece.slot == 0) {
      console.put(piece.text);
    } else {
      console.print(piece.text, ctrs[piece.slot],
                    static_cast<double>(pct[piece.slot]));
    }
  }
  // The duplicates come from the caller, not from a slot, and have no part in the total behind the
  // percentages.
  console.print("\n                 Duplicate nodelist entries: %4" PRId64
                " (Not counted)",
                dup_numbers);
}

}  // namespace vork
