// What the libFuzzer targets share: how a property that does not hold is
// reported, and one whole classic run of vork in memory, read the way the
// target asks.

#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "classic/driver.h"

namespace vork::fuzz {

[[noreturn]] inline void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "property broken: %s\n%s\n", what, detail.c_str());
  std::abort();
}

inline void require(bool holds, const char* what,
                    const std::string& detail = {}) {
  if (!holds) {
    fail(what, detail);
  }
}

// The input's bytes as text.
inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input up to the byte 26 that ends its text, or all of it.
inline std::size_t readable_bytes(std::string_view nodelist) {
  const std::size_t text_end = nodelist.find('\x1a');
  return text_end == std::string_view::npos ? nodelist.size() : text_end;
}

struct Result {
  int status = 0;
  std::string output;
  RunTotals totals;
};

// How a run reads: by default in slices in turn on one thread, as `vork
// --jobs 1` reads a pipe.
struct Reading {
  Engine engine = Engine::slices;
  bool positional = false;
  unsigned jobs = 1;
  SliceSettings slicing{};
};

inline Reading reference_reading() {
  Reading reading;
  reading.engine = Engine::reference;
  return reading;
}

// What one run is given besides its reading.
struct Conditions {
  std::uint64_t first_failing_allocation = FailingAllocator::kNever;
  std::size_t fail_reading_after = MemorySource::kNeverFails;
  std::uint64_t hash_seed = 1;
  bool terminal = false;
};

// One whole run of vork with the bytes as the nodelist named fuzz.nl.
inline Result run(std::string_view nodelist, const Conditions& conditions,
                  const Reading& reading) {
  CapturingConsole console(conditions.terminal);
  FailingAllocator allocator(conditions.first_failing_allocation);
  MemoryOpener files(nodelist, conditions.fail_reading_after,
                     reading.positional);
  Result result;
  RunEnvironment environment{console, allocator, files, conditions.hash_seed,
                             &result.totals};
  environment.engine = reading.engine;
  environment.jobs = reading.jobs;
  environment.slicing = reading.slicing;
  const char* arguments[] = {"vork", "fuzz.nl"};
  result.status = run_vork(2, arguments, environment);
  result.output = console.text();
  return result;
}

// The same status, output and counts as the reference gave.
inline void require_same(const Result& got, const Result& expected,
                         const char* what) {
  require(got.status == expected.status && got.output == expected.output &&
              got.totals.ctrs == expected.totals.ctrs &&
              got.totals.dup_numbers == expected.totals.dup_numbers,
          what, got.output + "\nexpected:\n" + expected.output);
}

}  // namespace vork::fuzz
