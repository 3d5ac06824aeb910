/*
 * Tells a file's kind from its mode bits alone.
 */
#include "text/read_once.h"

namespace vork {

bool is_read_once(const struct stat& status) {
  // Also true for a symbolic link's own status.
  return !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

}  // namespace vork
