# Links libarchive, SQLite, zlib and the C++ runtime into what is built,
# where their static archives are installed (Debian's -dev packages ship
# them). A run of vork is mostly short: loading fifteen shared libraries and
# resolving their symbols took two thirds of the time of a run that does
# nothing else. Where an archive is missing, or the set does not link, the
# shared libraries stay.

set(vork_static_names archive sqlite3 z nettle lzma bz2)
set(vork_static_paths "")
foreach(name IN LISTS vork_static_names)
  find_library(VORK_STATIC_${name} NAMES lib${name}.a)
  if(NOT VORK_STATIC_${name})
    message(STATUS "Shared libraries: no lib${name}.a")
    return()
  endif()
  list(APPEND vork_static_paths ${VORK_STATIC_${name}})
endforeach()
# What libarchive's own archive may still call for, from shared libraries
# when it does (most are dropped again as not needed).
set(vork_shared_rest "")
foreach(name IN ITEMS zstd lz4 xml2 acl)
  find_library(VORK_SHARED_${name} NAMES ${name} lib${name}.so.1 lib${name}.so.2)
  if(VORK_SHARED_${name})
    list(APPEND vork_shared_rest ${VORK_SHARED_${name}})
  endif()
endforeach()

include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_LIBRARIES ${vork_static_paths} ${vork_shared_rest} -static-libstdc++
    -static-libgcc)
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles([[
#include <archive.h>
#include <sqlite3.h>
#include <zlib.h>
int main() {
  archive* a = archive_read_new();
  archive_read_support_format_7zip(a);
  archive_read_support_format_rar5(a);
  archive_read_support_format_zip_seekable(a);
  archive_read_support_filter_all(a);
  archive_read_free(a);
  return sqlite3_libversion_number() > 0 && zlibVersion() != nullptr ? 0 : 1;
}]] VORK_STATIC_LINKS)
unset(CMAKE_REQUIRED_LIBRARIES)
unset(CMAKE_REQUIRED_QUIET)
if(NOT VORK_STATIC_LINKS)
  message(STATUS "Shared libraries: the static ones do not link")
  return()
endif()

message(STATUS "Static libraries: libarchive, SQLite, zlib, libstdc++")
set_target_properties(LibArchive::LibArchive PROPERTIES
  IMPORTED_LOCATION ${VORK_STATIC_archive}
  INTERFACE_LINK_LIBRARIES "${VORK_STATIC_nettle};${VORK_STATIC_lzma};${VORK_STATIC_bz2};${VORK_STATIC_z};${vork_shared_rest}")
set_target_properties(SQLite::SQLite3 PROPERTIES IMPORTED_LOCATION ${VORK_STATIC_sqlite3}
  INTERFACE_LINK_LIBRARIES "m;dl")
# zlib's target may name its library by configuration.
set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION ${VORK_STATIC_z}
  IMPORTED_LOCATION_RELEASE ${VORK_STATIC_z} IMPORTED_LOCATION_DEBUG ${VORK_STATIC_z})
target_link_options(vork_settings INTERFACE -static-libstdc++ -static-libgcc
  LINKER:--as-needed)
