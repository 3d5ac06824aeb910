#include "count/modem_tally.h"

#include "count/modem_tests.h"

namespace vork {

using namespace modem_tests;

void tally_modem(const FieldTable& table, Counters& ctrs) {
  std::array<FieldHead, kMaxFields> heads;
  std::size_t count = 0;
  for (int number = 6; number <= table.last_field; ++number) {
    const Feilds& field = table.f[number];
    heads[count++] = field_head(field.text.data(), field.length);
  }
  tally_heads({heads.data(), count}, ctrs);
}

void tally_heads(std::span<const FieldHead> heads, Counters& ctrs) {
  // Every test runs on every field from the speed on, without branching on
  // the field's text: the flags of real lists are too varied to predict.
  std::array<Word, std::size(kFieldTests)> matched{};
  for (const FieldHead head : heads) {
    for (std::size_t i = 0; i < matched.size(); ++i) {
      matched[i] += kFieldTests[i].test.matches(head) ? 1 : 0;
    }
  }
  int modem_type = 0;
  for (std::size_t i = 0; i < matched.size(); ++i) {
    const FieldTest& field_test = kFieldTests[i];
    if (field_test.bit == 0) {
      ctrs[field_test.slot] += matched[i];
    } else if (matched[i] != 0) {
      // A capability counts once for the entry, however many fields carry it.
      ++ctrs[field_test.slot];
      modem_type |= field_test.bit;
    }
  }
  if (const int slot = kModemTypeSlot[modem_type]; slot != 0) {
    ++ctrs[slot];
  }
}

}  // namespace vork
