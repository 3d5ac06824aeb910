#pragma once

#include <string>

#include "records/record.h"

namespace vork::lists {

// Why a list was not read, as standard error says it after "vork:  " and
// as its record's `error` gives it; empty for a list that was read. Names
// and reasons come from outside: their control bytes are escaped.
std::string failure_text(const Record& record);

}  // namespace vork::lists
