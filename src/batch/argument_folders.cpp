/*
 * Turns arguments into a flat run of files, and later judges and reports what the folders gave.
 * files_named passes plain arguments through and has walk descend into folders; each file found
 * carries the index of its FolderCount, so those entries must keep their places. walk counts just
 * the entries it cannot use; the caller adds the outcome of reading before tell_folder_counts
 * prints.
 */
#include "batch/argument_folders.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "input/member_choice.h"
#include "output/control_escape.h"
#include "output/descriptor_write.h"

namespace vork::lists {
namespace {

namespace fs = std::filesystem;

bool is_folder(const std::string& argument) {
  std::error_code error;
  // A link to a folder counts as one here, unlike inside walk. A path that cannot be examined
  // gives false and stays a plain argument.
  return argument != "-" && fs::is_directory(argument, error);
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + '/' + name;
}

// Adds the files of `folder`, named from `typed`, in name order.
void walk(const std::string& typed, std::size_t index,
          std::vector<NamedFile>& files, FolderCount& count) {
  // Collected first because directory order is unspecified; the folder is also closed again before
  // walk descends.
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator entry(typed, error), end; !error && entry != end;
       entry.increment(error)) {
    names.push_back(entry->path().filename().string());
  }
  // std::string orders by the bytes, whatever the locale.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = joined(typed, name);
    std::error_code status_error;
    // `own` is the entry itself, `target` what a link leads to: a link to a file is taken, one to
    // a folder or to nothing is skipped.
    const fs::file_status own = fs::symlink_status(path, status_error);
    const fs::file_status target = fs::status(path, status_error);
    if (fs::is_directory(own)) {
      walk(path, index, files, count);
    } else if (fs::is_regular_file(target)) {
      files.push_back({path, index});
    } else {
      ++count.skipped;
    }
  }
}

std::string files_text(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " file" : " files");
}

}  // namespace

std::vector<NamedFile> files_named(const std::vector<std::string>& arguments,
                                   std::vector<FolderCount>& folders) {
  std::vector<NamedFile> files;
  files.reserve(arguments.size());
  for (const std::string& argument : arguments) {
    if (!is_folder(argument)) {
      files.push_back({argument, std::nullopt});
      continue;
    }
    // Added before the walk, so that the index is the new entry's; walk adds no entries, so the
    // reference to back() stays valid.
    folders.push_back({argument, 0, 0});
    walk(argument, folders.size() - 1, files, folders.back());
  }
  return files;
}

bool is_read_from_folder(const Contents& contents) {
  if (!contents.ok()) {
    return contents.reason != kNoNodelist;
  }
  return !contents.lists.empty() && contents.seems_a_list;
}

void tell_folder_counts(const std::vector<FolderCount>& folders, int fd) {
  for (const FolderCount& folder : folders) {
    // The name is escaped because it may hold line feeds or other control characters.
    const std::string line = "vork:  " + escape_controls(folder.name) + ": " +
                             files_text(folder.read) + " read, " +
                             std::to_string(folder.skipped) + " skipped\n";
    write_whole(fd, line);
  }
}

}  // namespace vork::lists
