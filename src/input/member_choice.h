#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/member_walker.h"

// Which members of an archive are its nodelists.
namespace vork::lists {

// Why an archive has no list to open.
inline constexpr const char* kNoNodelist = "no nodelist in the archive";

// The member's name without the folders before it ('/' or '\' apart).
std::string_view base_name(std::string_view member);

// Whether the member's base name ends in a day of the year, 001 to 366,
// after a dot, as nodelists are named: NODELIST.362, FSXNET.050.
bool is_day_numbered(std::string_view member);

// How many of a member's first bytes tell whether it is a weekly diff.
inline constexpr std::size_t kDiffTestBytes = 4096;

// Whether a text whose first bytes are `head` is a weekly diff rather than
// a list: its first line is the older list's (";A ..."), its second a
// command such as D20. Named like a list (NODEDIFF.003), a diff is told
// from one only by this.
bool looks_like_weekly_diff(std::string_view head);

// Whether a plain text whose first bytes are `head` may be a nodelist or a
// weekly diff: its first line that is not blank is a comment (";A ...",
// ";S ...") or an entry (a keyword such as Zone or Hub, or none, then a
// comma and the number).
bool may_be_nodelist_text(std::string_view head);

// The nodelists of an archive, told member by member in its order: the
// members named by a day number; failing those, its only regular file.
class ListChoice {
 public:
  // Takes the next member; true when it is a nodelist by its name.
  bool take(const Member& member);
  // Whether `member`, not yet taken, may be the list when no member is
  // named by a day: it is the first regular file.
  bool may_be_only_file(const Member& member) const;
  // The lists, once every member was taken.
  std::vector<std::string> lists() const;

 private:
  std::vector<std::string> day_numbered_;
  // The names of every regular file are kept only while one may be the
  // sole one.
  std::vector<std::string> regular_files_;
};

// Whether `member` is the one asked for: by name, or without a name a
// nodelist by its day number.
bool is_wanted(const Member& member, const std::optional<std::string>& name);

}  // namespace vork::lists
