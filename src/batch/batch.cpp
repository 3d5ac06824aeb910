#include "batch/batch.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "diffs/diff_chain.h"
#include "input/archive_source.h"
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
OpenedList open_list_bytes(const ListName& list) {
  OpenedList opened;
  opened.source = open_list(list.file, list.member, opened.reason);
  if (!opened.source) {
    return opened;
  }
  struct stat status {};
  opened.reads_once = list.file == "-" ||
                      ::stat(list.file.c_str(), &status) != 0 ||
                      !S_ISREG(status.st_mode);
  return opened;
}

// The lists each argument names, in order: every nodelist of an archive, one
// for a plain or compressed file. An argument whose lists cannot be told
// stands as one list, whose opening then says why. Archives are walked on
// `jobs` threads, since telling their lists means unpacking them.
std::vector<ListName> lists_named(const std::vector<std::string>& arguments,
                                  unsigned jobs) {
  std::vector<Contents> contents(arguments.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < arguments.size();) {
      contents[i] = list_contents(arguments[i]);
    }
  };
  std::vector<std::thread> threads;
  const std::size_t helpers =
      std::min<std::size_t>(std::max(jobs, 1U), arguments.size());
  for (std::size_t i = 1; i < helpers; ++i) {
    threads.emplace_back(work);
  }
  work();
  for (std::thread& thread : threads) {
    thread.join();
  }
  std::vector<ListName> lists;
  lists.reserve(arguments.size());
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (!contents[i].ok() || contents[i].lists.empty()) {
      lists.push_back({arguments[i], std::nullopt});
      continue;
    }
    for (const std::optional<std::string>& member : contents[i].lists) {
      lists.push_back({arguments[i], member});
    }
  }
  return lists;
}

// A list's text and its header, with no counts and no CRC: read straight
// into the record, the header from the first line alone.
void read_text_and_header(ByteSource& source, Record& record) {
  constexpr std::size_t kPiece = std::size_t{256} * 1024;
  long got = 0;
  do {
    const std::size_t size = record.text.size();
    record.text.resize(size + kPiece);
    got = source.read(record.text.data() + size, kPiece);
    record.text.resize(size + static_cast<std::size_t>(got > 0 ? got : 0));
  } while (got > 0);
  if (got < 0) {
    record.status = ListStatus::read_failed;
    record.reason = source.failure_reason();
    return;
  }
  ListSummer first_line;
  const std::size_t line_feed = record.text.find('\n');
  first_line.add(std::string_view(record.text)
                     .substr(0, line_feed == std::string::npos
                                    ? line_feed
                                    : line_feed + 1));
  first_line.finish();
  record.status = ListStatus::ok;
  record.header = header_of(first_line);
  if (record.header) {
    record.header->crc_computed = 0;  // not summed
  }
}

Record read_record(DiffChains& chains, std::size_t index, const ListName& list,
                   std::uint64_t seed, std::atomic<std::uint64_t>& bytes,
                   bool keep_text, bool skip_counts) {
  Record record;
  record.file = list.file;
  record.member = list.member;
  chains.read(index, record, [&](ByteSource& source) {
    CountingSource counting(source, bytes);
    HeapAllocator heap;
    if (skip_counts) {
      read_text_and_header(counting, record);
    } else if (keep_text) {
      KeepingSource keeping(counting, record.text);
      read_list(keeping, heap, seed, record);
    } else {
      read_list(counting, heap, seed, record);
    }
  });
  return record;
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
  const std::vector<ListName> lists = lists_named(arguments, settings.jobs);
  const std::size_t count = lists.size();
  const std::size_t workers =
      std::min<std::size_t>(std::max(settings.jobs, 1U), count);
  DiffChains chains(lists, open_list_bytes, workers);
  std::vector<std::optional<std::vector<Record>>> results(count);
  std::mutex mutex;
  std::condition_variable ready;
  // Workers stay at most `window` lists ahead of the list handed on last, so
  // that the records (and the texts kept in them) waiting for their turn do
  // not grow with the number of lists when the taker is the slower side.
  const std::size_t window =
      settings.keep_text || settings.skip_counts ? workers : 2 * workers;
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
      std::vector<Record> records = {
          read_record(chains, index, lists[index], seed + index, bytes,
                      settings.keep_text, settings.skip_counts)};
      if (settings.finish_on_worker) {
        settings.finish_on_worker(records.front());
      }
      {
        const std::lock_guard lock(mutex);
        results[index] = std::move(records);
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
  for (std::size_t index = 0; index < count; ++index) {
    std::vector<Record> records;
    {
      std::unique_lock lock(mutex);
      while (!results[index]) {
        ready.wait_for(lock, std::chrono::milliseconds(200));
        if (!results[index]) {
          lock.unlock();
          progress.show(done, bytes.load(std::memory_order_relaxed));
          lock.lock();
        }
      }
      records = std::move(*results[index]);
      results[index].reset();
      taken = index + 1;
    }
    room.notify_all();
    ++done;
    progress.clear();
    take(records);
    if (index + 1 < count) {
      progress.show(done, bytes.load(std::memory_order_relaxed));
    }
  }
  progress.clear();
  for (std::thread& thread : threads) {
    thread.join();
  }
}

}  // namespace vork::lists
