#pragma once

// Files packed as the network sends them out, for the tests of the runs
// that must open them as every face does.

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "scratch_run.h"

namespace vork::lists::testing {

enum class Packing { plain, zip, gzip };

// Writes `text` to `path`, packed; a zip holds it as `member`.
inline void write_packed(const std::filesystem::path& path,
                         const std::string& member, const std::string& text,
                         Packing packing) {
  if (packing == Packing::plain) {
    write_file(path, text);
    return;
  }
  archive* writer = archive_write_new();
  if (packing == Packing::zip) {
    archive_write_set_format_zip(writer);
  } else {
    archive_write_set_format_raw(writer);
    archive_write_add_filter_gzip(writer);
  }
  ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK)
      << archive_error_string(writer);
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, member.c_str());
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  archive_entry_set_size(entry, static_cast<la_int64_t>(text.size()));
  ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK)
      << archive_error_string(writer);
  ASSERT_EQ(archive_write_data(writer, text.data(), text.size()),
            static_cast<la_ssize_t>(text.size()));
  archive_entry_free(entry);
  ASSERT_EQ(archive_write_close(writer), ARCHIVE_OK);
  archive_write_free(writer);
}

}  // namespace vork::lists::testing
