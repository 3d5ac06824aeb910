#include "batch/batch.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <thread>

#include "batch/argument_folders.h"
#include "chains/diff_chain.h"
#include "input/archive_source.h"
#include "input/looked_once.h"
#include "output/descriptor_write.h"
#include "register/allocator.h"
#include "text/byte_source.h"

namespace vork::lists {
namespace {

// Counts what passes, for the progress line.
class CountingSource final : public ByteSource {
 public:
  CountingSource(ByteSource& inner, std::atomic<std::uint64_t>& bytes)
      : inner_(inner), bytes_(bytes) {}
  long read(char* buffer, std::size_t capacity) override {
    const long got = inner_.read(buffer, capacity);
    if (got > 0) {
      bytes_.fetch_add(static_cast<std::uint64_t>(got),
                       std::memory_order_relaxed);
    }
    return got;
  }
  std::string failure_reason() const override {
    return inner_.failure_reason();
  }

 private:
  ByteSource& inner_;
  std::atomic<std::uint64_t>& bytes_;
};

// What each argument holds, as the one pass that listed it found it: an
// archive's lists are opened from the texts that pass kept.
using ListedFiles = std::map<std::string, Contents>;

// Keeps a copy of what passes.
class KeepingSource final : public ByteSource {
 public:
  KeepingSource(ByteSource& inner, std::string& kept)
      : inner_(inner), kept_(kept) {}
  long read(char* buffer, std::size_t capacity) override {
    const long got = inner_.read(buffer, capacity);
    if (got > 0) {
      kept_.append(buffer, static_cast<std::size_t>(got));
    }
    return got;
  }
  std::string failure_reason() const override {
    return inner_.failure_reason();
  }

 private:
  ByteSource& inner_;
  std::string& kept_;
};

// The one place a list's bytes are opened: for the first look at every
// list, for the records and for the diffs alike.
OpenedList open_list_bytes(const ListedFiles& listed, const ListName& list) {
  OpenedList opened;
  const auto contents = listed.find(list.file);
  opened.source =
      contents != listed.end()
          ? open_listed(contents->second, list.file, list.member, opened.reason)
          : open_list(list.file, list.member, opened.reason);
  if (!opened.source) {
    return opened;
  }
  opened.reads_once = reads_once(list.file);
  return opened;
}

// The lists each argument names, in order: every nodelist of an archive, one
// for a plain or compressed file, those of every file in a folder (see
// files_named). An argument whose lists cannot be told stands as one list,
// whose opening then says why; a file in a folder that holds no list is
// skipped. Archives are walked on `jobs` threads, since telling their lists
// means unpacking them.
std::vector<ListName> lists_named(const std::vector<std::string>& arguments,
                                  unsigned jobs, ListedFiles& listed) {
  std::vector<FolderCount> folders;
  const std::vector<NamedFile> files = files_named(arguments, folders);
  std::vector<Contents> contents(files.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
      // One whose lists cannot be told for want of memory stands as one
      // list, as one that cannot be read does.
      try {
        contents[i] = list_contents(files[i].path);
      } catch (const std::bad_alloc&) {
        contents[i] = Contents{};
      }
    }
  };
  std::vector<std::thread> threads;
  const std::size_t helpers =
      std::min<std::size_t>(std::max(jobs, 1U), files.size());
  for (std::size_t i = 1; i < helpers; ++i) {
    threads.emplace_back(work);
  }
  work();
  for (std::thread& thread : threads) {
    thread.join();
  }
  std::vector<ListName> lists;
  lists.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& file = files[i].path;
    if (files[i].folder) {
      FolderCount& folder = folders[*files[i].folder];
      const bool read = is_read_from_folder(contents[i]);
      ++(read ? folder.read : folder.skipped);
      if (!read) {
        continue;
      }
    }
    if (!contents[i].ok() || contents[i].lists.empty()) {
      lists.push_back({file, std::nullopt});
      continue;
    }
    for (const std::optional<std::string>& member : contents[i].lists) {
      lists.push_back({file, member});
    }
    if (contents[i].texts) {
      listed.try_emplace(file, std::move(contents[i]));
    }
  }
  tell_folder_counts(folders, STDERR_FILENO);
  return lists;
}

void mark_out_of_memory(Record& record) {
  record.status = ListStatus::out_of_memory;
  record.reason = "out of memory";
}

// Opening, unpacking and applying diffs say "out of memory" (or the
// system's words for ENOMEM) as their reason when that is why they failed,
// at whatever step they were.
bool failed_for_memory(const Record& record) {
  static const std::string kSystemWords = std::strerror(ENOMEM);
  return record.status != ListStatus::ok &&
         (record.reason.ends_with("out of memory") ||
          record.reason.ends_with(kSystemWords));
}

// A list that runs out of memory, in the census or anywhere else, gives
// back all it held and gets a record that says so; the others go on.
Record read_record(DiffChains& chains, std::size_t index, const ListName& list,
                   std::uint64_t seed, std::atomic<std::uint64_t>& bytes,
                   bool keep_text) {
  Record record;
  record.file = list.file;
  record.member = list.member;
  try {
    chains.read(index, record, [&](ByteSource& source) {
      CountingSource counting(source, bytes);
      HeapAllocator heap;
      if (keep_text) {
        KeepingSource keeping(counting, record.text);
        read_list(keeping, heap, seed, record);
      } else {
        read_list(counting, heap, seed, record);
      }
    });
  } catch (const std::bad_alloc&) {
    record.header.reset();
    record.analysis = Analysis{};
    record.text.clear();
    record.text.shrink_to_fit();
    mark_out_of_memory(record);
  }
  if (failed_for_memory(record)) {
    record.status = ListStatus::out_of_memory;
  }
  return record;
}

// The records of list `index`, or null when memory ran out even for the
// record that says so. Never throws: it runs on the workers.
std::optional<std::vector<Record>> records_of(
    DiffChains& chains, std::size_t index, const ListName& list,
    std::uint64_t seed, std::atomic<std::uint64_t>& bytes,
    const BatchSettings& settings) noexcept {
  try {
    std::vector<Record> records;
    records.push_back(
        read_record(chains, index, list, seed, bytes, settings.keep_text));
    if (settings.finish_on_worker) {
      settings.finish_on_worker(records.front());
    }
    return records;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

// The record of a list whose records could not be kept, made again once
// the worker has let go of what it held.
std::vector<Record> out_of_memory_records(const ListName& list) {
  std::vector<Record> records(1);
  records[0].file = list.file;
  records[0].member = list.member;
  mark_out_of_memory(records[0]);
  return records;
}

class ProgressLine {
 public:
  ProgressLine(int fd, std::size_t lists) : fd_(fd), lists_(lists) {}

  void show(std::size_t done, std::uint64_t bytes) {
    if (fd_ < 0) {
      return;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_)
            .count();
    const double rate =
        seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0.0;
    char text[128];
    const int length = std::snprintf(
        text, sizeof text, "\rvork:  %zu of %zu lists, %.1f MB/s\x1b[K", done,
        lists_, rate);
    put(text, static_cast<std::size_t>(length));
    shown_ = true;
  }

  void clear() {
    if (fd_ >= 0 && shown_) {
      put("\r\x1b[K", 4);
      shown_ = false;
    }
  }

 private:
  void put(const char* text, std::size_t size) {
    // Progress is a courtesy: a terminal that cannot take it changes nothing.
    write_whole(fd_, {text, size});
  }

  int fd_;
  std::size_t lists_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_ =
      std::chrono::steady_clock::now();
};

std::uint64_t fresh_seed() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

}  // namespace

unsigned available_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) {
      return static_cast<unsigned>(count);
    }
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

void read_arguments(const std::vector<std::string>& arguments,
                    const BatchSettings& settings,
                    const std::function<void(std::vector<Record>&)>& take) {
  ListedFiles listed;
  const std::vector<ListName> lists =
      lists_named(arguments, settings.jobs, listed);
  const std::size_t count = lists.size();
  const std::size_t workers =
      std::min<std::size_t>(std::max(settings.jobs, 1U), count);
  DiffChains chains(
      lists,
      [&listed](const ListName& list) { return open_list_bytes(listed, list); },
      workers);
  std::vector<std::optional<std::vector<Record>>> results(count);
  // Lists whose records were lost for want of memory: made again here.
  std::vector<char> lost(count, 0);
  std::mutex mutex;
  std::condition_variable ready;
  // Workers stay at most `window` lists ahead of the list handed on last, so
  // that the records (and the texts kept in them) waiting for their turn do
  // not grow with the number of lists when the taker is the slower side.
  const std::size_t window = settings.keep_text ? workers : 2 * workers;
  std::size_t taken = 0;
  std::condition_variable room;
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> bytes{0};
  const std::uint64_t seed = fresh_seed();

  const auto work = [&] {
    for (;;) {
      const std::size_t index = next.fetch_add(1);
      if (index >= count) {
        return;
      }
      {
        std::unique_lock lock(mutex);
        room.wait(lock, [&] { return index < taken + window; });
      }
      std::optional<std::vector<Record>> records = records_of(
          chains, index, lists[index], seed + index, bytes, settings);
      {
        const std::lock_guard lock(mutex);
        if (records) {
          results[index] = std::move(records);
        } else {
          lost[index] = 1;
        }
      }
      ready.notify_one();
    }
  };

  std::vector<std::thread> threads;
  threads.reserve(workers + 1);
  for (std::size_t i = 0; i < workers; ++i) {
    threads.emplace_back(work);
  }
  // The diffs are applied in order, on a thread of their own, while the
  // workers read the lists given and made.
  if (chains.has_diffs()) {
    threads.emplace_back([&chains] { chains.apply_all(); });
  }

  ProgressLine progress(settings.progress_fd, count);
  std::size_t done = 0;
  // Nothing may leave this loop while the threads run: memory that runs
  // out here costs the one record, which says so where it can.
  std::exception_ptr out_of_memory;
  for (std::size_t index = 0; index < count; ++index) {
    std::vector<Record> records;
    bool was_lost = false;
    {
      std::unique_lock lock(mutex);
      while (!results[index] && lost[index] == 0) {
        ready.wait_for(lock, std::chrono::milliseconds(200));
        if (!results[index] && lost[index] == 0) {
          lock.unlock();
          progress.show(done, bytes.load(std::memory_order_relaxed));
          lock.lock();
        }
      }
      was_lost = !results[index];
      if (!was_lost) {
        records = std::move(*results[index]);
        results[index].reset();
      }
      taken = index + 1;
    }
    room.notify_all();
    ++done;
    progress.clear();
    try {
      if (was_lost) {
        records = out_of_memory_records(lists[index]);
      }
      take(records);
    } catch (const std::bad_alloc&) {
      try {
        records = {};
        records = out_of_memory_records(lists[index]);
        take(records);
      } catch (const std::bad_alloc&) {
        out_of_memory = std::current_exception();
      }
    }
    if (index + 1 < count) {
      progress.show(done, bytes.load(std::memory_order_relaxed));
    }
  }
  progress.clear();
  for (std::thread& thread : threads) {
    thread.join();
  }
  if (out_of_memory) {
    std::rethrow_exception(out_of_memory);
  }
}

}  // namespace vork::lists
