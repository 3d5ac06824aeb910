/*
 * Tells which inputs can be read only once and keeps what the one look at each found in a map that
 * lasts as long as the process.
 */
#include "input/looked_once.h"

#include <sys/stat.h>

#include <map>

#include "text/read_once.h"

namespace vork::lists {

bool file_reads_once(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && is_read_once(status);
}

bool reads_once(const std::string& argument) {
  return argument == "-" || file_reads_once(argument);
}

std::mutex& read_once_mutex() {
  static std::mutex mutex;
  return mutex;
}

LookedAt& look_once(const std::string& path, bool standard_input) {
  static std::map<std::string, LookedAt> looked_at;
  // No file's name holds a zero byte, so standard input's key is no file's.
  const std::string key = standard_input ? std::string(1, '\0') : path;
  // A reference to a map's entry stays valid while others are added, so a later look does not move
  // what an earlier caller holds.
  const auto [place, first_time] = looked_at.try_emplace(key);
  if (first_time) {
    place->second = standard_input ? look_at_standard_input()
                                   : look_at_read_once_file(path);
  }
  return place->second;
}

}  // namespace vork::lists
