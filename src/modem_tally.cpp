#include "modem_tally.h"

#include "prefix.h"

namespace vork {
namespace {

// Bits of an entry's capability mask.
constexpr int kHstBit = 1;
constexpr int kPepBit = 2;
constexpr int kV32Bit = 4;
constexpr int kV32bBit = 8;

// The slot that counts an entry of each capability mask; 0 counts none.
// Masks 8 to 11 cannot arise: a field that begins with V32B begins with V32.
constexpr std::array<int, 16> kModemTypeSlot = {
    0,                   // none
    kOnlyHst,            // HST
    kOnlyPep,            // PEP
    kCombinationErrors,  // HST PEP
    kOnlyV32,            // V32
    kOldUsrDs,           // HST V32
    kV32AndPep,          // PEP V32
    kCombinationErrors,  // HST PEP V32
    0,
    0,
    0,
    0,
    kV32AndV32bis,       // V32 V32B
    kNewUsrDs,           // HST V32 V32B
    kCombinationErrors,  // PEP V32 V32B
    kCombinationErrors,  // HST PEP V32 V32B
};

// Counts an entry-wide capability once, however many fields carry it.
void count_once(int bit, Slot slot, int& modem_type, Counters& ctrs) {
  if ((modem_type & bit) == 0) {
    ++ctrs[slot];
    modem_type |= bit;
  }
}

// Runs the prefix tests on one field. Every test whose literal the field
// begins with counts, so only those that share its first character are tried.
void tally_field(std::string_view field, int& modem_type, Counters& ctrs) {
  if (field.empty()) {
    return;
  }
  switch (field[0]) {
    case '3':
      if (begins_with(field, "300")) {
        ++ctrs[k300];
      }
      return;
    case '1':
      if (begins_with(field, "1200")) {
        ++ctrs[k1200];
      }
      return;
    case '2':
      if (begins_with(field, "2400")) {
        ++ctrs[k2400];
      }
      return;
    case '4':
      if (begins_with(field, "4800")) {
        ++ctrs[k4800];
      }
      return;
    case '9':
      if (begins_with(field, "9600")) {
        ++ctrs[k9600];
      }
      return;
    case 'M':
    case 'm':
      if (begins_with_ignoring_case(field, "MNP")) {
        ++ctrs[kMnp];
      }
      return;
    case 'V':
    case 'v':
      if (begins_with_ignoring_case(field, "V32")) {
        count_once(kV32Bit, kV32, modem_type, ctrs);
        if (begins_with_ignoring_case(field, "V32B")) {
          count_once(kV32bBit, kV32bis, modem_type, ctrs);
        }
      } else if (begins_with_ignoring_case(field, "V42")) {
        ++ctrs[kV42];
        if (begins_with_ignoring_case(field, "V42B")) {
          ++ctrs[kV42bis];
        }
      }
      return;
    case 'P':
    case 'p':
      if (begins_with_ignoring_case(field, "PEP")) {
        count_once(kPepBit, kPep, modem_type, ctrs);
      }
      return;
    case 'H':
    case 'h':
      if (begins_with_ignoring_case(field, "HST")) {
        count_once(kHstBit, kHst, modem_type, ctrs);
      }
      return;
    default:
      return;
  }
}

}  // namespace

void tally_modem(const FieldTable& table, Counters& ctrs) {
  int modem_type = 0;
  for (int number = 6; number <= table.last_field; ++number) {
    tally_field(table.f[number].view(), modem_type, ctrs);
  }
  if (const int slot = kModemTypeSlot[modem_type]; slot != 0) {
    ++ctrs[slot];
  }
}

}  // namespace vork
