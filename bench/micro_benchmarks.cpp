// Per-line cost of the reader, the register and the tally, on a generated
// list of 200,000 entries held in memory.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "count/modem_tally.h"
#include "engine/parallel_analysis.h"
#include "nodelist_generator.h"
#include "register/phone_partitions.h"
#include "register/phone_register.h"
#include "text/nodelist_reader.h"

namespace {

using namespace vork;

// Built on the first call and kept until the program ends, so every benchmark reads the same text.
// The generator's default seed of 1 gives the same bytes in each run, which keeps results
// comparable.
const std::string& sample_list() {
  static const std::string list = [] {
    vork_bench::GeneratorOptions options;
    options.entries = 200000;
    std::string text;
    vork_bench::generate_nodelist(options, text);
    return text;
  }();
  return list;
}

// The field tables of the first 2,000 entries, as the reader leaves them:
// few enough to stay in the cache, as the one table of a run does.
const std::vector<FieldTable>& sample_entries() {
  static const std::vector<FieldTable> entries = [] {
    std::vector<FieldTable> tables;
    MemorySource source(sample_list());
    NodelistReader reader(source);
    FieldTable table;
    while (reader.next_line()) {
      const LineClass line = reader.classify_line();
      // Once 2,000 tables are kept, the loop still reads on to the end of the list but splits no
      // more lines.
      if (line.is_entry && tables.size() < 2000) {
        reader.split_fields(table, line.figure);
        tables.push_back(table);
      }
      reader.finish_line();
    }
    return tables;
  }();
  return entries;
}

// The phone number of every entry.
const std::vector<std::string>& sample_numbers() {
  static const std::vector<std::string> numbers = [] {
    std::vector<std::string> all;
    MemorySource source(sample_list());
    NodelistReader reader(source);
    FieldTable table;
    while (reader.next_line()) {
      const LineClass line = reader.classify_line();
      if (line.is_entry) {
        reader.split_fields(table, line.figure);
        // Fields count from 0: in "Pvt,7,Silver_Wire,Leeds,Ann_Berg,-Unpublished-,300" field 5 is
        // "-Unpublished-". Such entries and repeated numbers stay in, so the register meets them
        // as often as the list holds them. The string is a copy, since the next entry overwrites
        // the table.
        all.emplace_back(table.field(5));
      }
      reader.finish_line();
    }
    return all;
  }();
  return numbers;
}

// A pass reads its source to the end, so each one needs a new source and reader. Items are lines
// of every class, comments included, though only entries are split into fields.
void BM_Reader(benchmark::State& state) {
  const std::string& list = sample_list();
  std::int64_t lines = 0;
  for (auto _ : state) {
    MemorySource source(list);
    NodelistReader reader(source);
    FieldTable table;
    while (reader.next_line()) {
      const LineClass line = reader.classify_line();
      if (line.is_entry) {
        benchmark::DoNotOptimize(reader.split_fields(table, line.figure));
      }
      reader.finish_line();
      ++lines;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(lines);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(list.size()));
}
BENCHMARK(BM_Reader)->Unit(benchmark::kMillisecond);

// Each pass starts with a new register. If one were kept, every number from the second pass on
// would already be in it, and only lookups would be timed. Setting up the register and freeing it
// count towards the time.
void BM_Register(benchmark::State& state) {
  const std::vector<std::string>& numbers = sample_numbers();
  for (auto _ : state) {
    HeapAllocator heap;
    PhoneRegister phones(heap, 1);
    phones.init_register();
    for (const std::string& number : numbers) {
      benchmark::DoNotOptimize(phones.register_phone(number));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(numbers.size()));
}
BENCHMARK(BM_Register)->Unit(benchmark::kMillisecond);

void BM_Tally(benchmark::State& state) {
  const std::vector<FieldTable>& entries = sample_entries();
  // Not cleared between passes: the counts only grow, and no result is read from them.
  Counters ctrs{};
  for (auto _ : state) {
    for (const FieldTable& table : entries) {
      tally_modem(table, ctrs);
    }
    benchmark::DoNotOptimize(ctrs);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(entries.size()));
}
BENCHMARK(BM_Tally)->Unit(benchmark::kMillisecond);

}  // namespace

// The whole pass of the program, in slices on one thread: cutting,
// counting and settling duplicates.
void BM_Slices(benchmark::State& state) {
  // Fetched before the timed loop, so that generating the list on first use is not measured.
  const std::string& list = sample_list();
  std::int64_t lines = 0;
  for (auto _ : state) {
    HeapAllocator heap;
    MemorySource source(list);
    PhonePartitions phones(heap, 1, 1);
    phones.init_register();
    Analysis analysis;
    benchmark::DoNotOptimize(
        analyse_in_slices(source, phones, heap, nullptr, {}, 1, {}, analysis));
    // The analysis is new in each pass, so its line count is added to the sum.
    lines += static_cast<std::int64_t>(analysis.lines);
  }
  state.SetItemsProcessed(lines);
}
BENCHMARK(BM_Slices)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
