#pragma once

namespace vork::lists {

// Why a file's lists could not be told: it could not be opened (no such
// file, no nodelist in the archive), or it could not be read whole.
enum class ListFailure { none, cannot_open, cannot_read };

}  // namespace vork::lists
