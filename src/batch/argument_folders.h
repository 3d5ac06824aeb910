#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "input/contents.h"

// Folders named as arguments: the files they hold, each as an argument of
// its own, and the lists among them.
namespace vork::lists {

// A file to read: an argument, or a file found in a folder argument.
struct NamedFile {
  std::string path;
  // The folder argument it was found in, by index into the folders.
  std::optional<std::size_t> folder;
};

// What a folder argument gave.
struct FolderCount {
  std::string name;  // as typed
  std::size_t read = 0;
  std::size_t skipped = 0;
};

// The arguments with each folder among them replaced by the files in it,
// subfolders too, in name order (bytewise) at each level, a subfolder's
// files where its name falls. Links to folders are not followed, so no
// walk can go round in a loop; they, and what is neither a file nor a
// folder (a pipe, a device), are counted as skipped in `folders`.
std::vector<NamedFile> files_named(const std::vector<std::string>& arguments,
                                   std::vector<FolderCount>& folders);

// Whether a file found in a folder is read: it holds a list, or an archive
// that holds one, or it fails to open or read (its record tells why).
bool is_read_from_folder(const Contents& contents);

// The line on `fd` for each folder: how many of its files were read and how
// many skipped.
void tell_folder_counts(const std::vector<FolderCount>& folders, int fd);

}  // namespace vork::lists
