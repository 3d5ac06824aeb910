#include "batch/batch.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <thread>

#include "batch/argument_folders.h"
#include "batch/spare_texts.h"
#include "chains/diff_chain.h"
#include "engine/thread_starter.h"
#include "input/archive_source.h"
#include "input/looked_once.h"
#include "output/descriptor_write.h"
#include "records/list_summer.h"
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
                                  unsigned jobs, ThreadStarter& starter,
                                  ListedFiles& listed,
                                  std::vector<FolderCount>& folders) {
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
  const std::size_t helpers =
      std::min<std::size_t>(std::max(jobs, 1U), files.size());
  // Fewer helpers than asked for, when no more can be had, walk the same.
  ThreadCrew crew(starter, static_cast<unsigned>(helpers));
  for (std::size_t i = 1; i < helpers && crew.start(work); ++i) {
  }
  work();
  crew.join();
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
      lists.push_back({file, std::nullopt, files[i].folder});
      continue;
    }
    for (const std::optional<std::string>& member : contents[i].lists) {
      lists.push_back({file, member, files[i].folder});
    }
    if (contents[i].texts) {
      listed.try_emplace(file, std::move(contents[i]));
    }
  }
  return lists;
}

// A list's text and its header, with no counts and no CRC: read straight
// into the record, the header from the first line alone.
// `expected` is the size the file had when it was opened, where it is a
// file: one block of that size (and a byte to see the end) holds it all.
void read_text_and_header(ByteSource& source, std::uint64_t expected,
                          Record& record) {
  constexpr std::size_t kPiece = std::size_t{256} * 1024;
  const std::size_t wanted =
      expected != 0 && expected < record.text.max_size() - kPiece
          ? static_cast<std::size_t>(expected) + 1
          : kPiece;
  record.text = take_spare_text(wanted);
  record.text.reserve(wanted);
  long got = 0;
  do {
    const std::size_t size = record.text.size();
    const std::size_t room = record.text.capacity() - size;
    const std::size_t piece = room != 0 ? room : kPiece;
    record.text.resize(size + piece);
    got = source.read(record.text.data() + size, piece);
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

// Whether a list's record can be read again: not a diff's (the list it
// makes is let go once read), nor one of standard input or a pipe.
bool can_read_again(const DiffChains& chains, std::size_t index,
                    const ListName& list) {
  return !chains.is_diff(index) && !reads_once(list.file);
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
                   bool keep_text, bool skip_counts) {
  Record record;
  record.file = list.file;
  record.member = list.member;
  try {
    chains.read(index, record, [&](ByteSource& source) {
      CountingSource counting(source, bytes);
      HeapAllocator heap;
      if (skip_counts) {
        PositionalSource* const file = source.positional();
        read_text_and_header(counting, file ? file->size_at_open() : 0, record);
      } else if (keep_text) {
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
  ThreadStarter& starter =
      settings.threads != nullptr ? *settings.threads : system_threads();
  ListedFiles listed;
  std::vector<FolderCount> folders;
  const std::vector<ListName> lists =
      lists_named(arguments, settings.jobs, starter, listed, folders);
  const std::size_t count = lists.size();
  const std::size_t workers =
      std::min<std::size_t>(std::max(settings.jobs, 1U), count);
  std::optional<DiffChains> chains;
  std::vector<std::optional<std::vector<Record>>> results(count);
  std::mutex mutex;
  std::condition_variable ready;
  std::atomic<std::uint64_t> bytes{0};
  const std::uint64_t seed = fresh_seed();
  // Under `mutex`: the next list to read, lists given back to be read
  // again, the workers still reading, and the lists handed on so far.
  std::size_t next = 0;
  std::vector<std::size_t> again;
  again.reserve(count);  // so that giving a list back takes no memory
  std::size_t reading = 0;
  std::size_t taken = 0;
  // Workers stay at most `window` lists ahead of the list handed on last,
  // and while the texts (and rows) kept in records waiting for their turn pass
  // `kWaitingTextBudget` bytes they take none but the next one to hand on:
  // what waits does not grow with the number of lists when the taker is the
  // slower side, and small lists do not wait for a large one before them.
  constexpr std::size_t kWaitingTextBudget = std::size_t{12} << 20;
  const std::size_t window =
      settings.keep_text || settings.skip_counts ? 8 * workers : 2 * workers;
  std::size_t waiting_text = 0;  // bytes of text in `results`
  std::condition_variable room;

  // Reads the next list's record; false when none is left, or when it ran
  // out of memory and was given back. Fewer threads may have the memory
  // that these had not: a worker whose list runs out of memory gives it
  // back and reads no more, and the calling thread reads what is given back
  // once every worker has ended, `alone`; out of memory is then its record.
  const auto work_one = [&](bool alone) {
    std::size_t index = 0;
    {
      std::unique_lock lock(mutex);
      // A worker takes a list only when there is room for it, or one was
      // given back; the calling thread reads only what it waits for, so it
      // never waits here.
      if (!alone) {
        room.wait(lock, [&] {
          return !again.empty() || next >= count || next == taken ||
                 (next < taken + window && waiting_text < kWaitingTextBudget);
        });
      }
      if (!again.empty()) {
        index = again.back();
        again.pop_back();
      } else if (next < count) {
        index = next++;
      } else {
        return false;
      }
    }
    // The record for running out of memory is made before the list is
    // read, so that it takes no memory when it is needed.
    std::vector<Record> records;
    Record out_of_memory;
    bool started = false;
    try {
      records.reserve(1);
      out_of_memory.file = lists[index].file;
      out_of_memory.member = lists[index].member;
      mark_out_of_memory(out_of_memory);
      started = true;
      records.push_back(read_record(*chains, index, lists[index], seed + index,
                                    bytes, settings.keep_text,
                                    settings.skip_counts));
      if (settings.finish_on_worker &&
          records.front().status == ListStatus::ok) {
        try {
          settings.finish_on_worker(records.front());
        } catch (const std::bad_alloc&) {
          Record& record = records.front();
          record.text.clear();
          record.text.shrink_to_fit();
          mark_out_of_memory(record);
        }
      }
    } catch (const std::bad_alloc&) {
      // No exception may end a worker: what was read is let go.
      records.clear();
    }
    const std::lock_guard lock(mutex);
    if (!started) {
      // Nothing was read: the list waits for a thread with memory to spare.
      if (alone) {
        throw std::bad_alloc();
      }
      again.push_back(index);
      room.notify_all();
      return false;
    }
    const bool ran_out =
        records.empty() || records.front().status == ListStatus::out_of_memory;
    if (ran_out && !alone && can_read_again(*chains, index, lists[index])) {
      again.push_back(index);
      room.notify_all();
      return false;
    }
    if (records.empty()) {
      records.push_back(std::move(out_of_memory));
    }
    waiting_text += records.front().text.size() + records.front().made_bytes;
    results[index] = std::move(records);
    return true;
  };

  // The workers start before the lists are planned and wait for the plan:
  // it is made for the workers there are. The diffs are applied in order,
  // on a thread of their own, while the workers read the lists given and
  // made. A thread that cannot be had is done without, down to the calling
  // one doing all.
  std::latch planned(1);
  ThreadCrew crew(starter, static_cast<unsigned>(workers));
  for (std::size_t i = 0; i < workers; ++i) {
    if (!crew.start([&] {
          planned.wait();
          while (chains && work_one(false)) {
            ready.notify_all();
          }
          {
            const std::lock_guard lock(mutex);
            --reading;
          }
          ready.notify_all();
        })) {
      break;
    }
  }
  {
    const std::lock_guard lock(mutex);
    reading = crew.size();
  }
  const std::size_t readers = crew.size();
  ThreadCrew applier(starter, 1);
  try {
    // Without a worker, the calling thread reads every record itself, and
    // may apply every diff before it reads one: room for all the made
    // lists, then.
    chains.emplace(
        lists,
        [&listed](const ListName& list) {
          return open_list_bytes(listed, list);
        },
        readers > 0 ? readers : count);
  } catch (...) {
    planned.count_down();
    throw;
  }
  planned.count_down();
  if (chains->has_diffs() && !applier.start([&] { chains->apply_all(); })) {
    chains->apply_all();
  }

  ProgressLine progress(settings.progress_fd, count);
  std::size_t done = 0;
  // Nothing may leave this loop while the threads run: memory that runs
  // out here costs the one record, which says so where it can.
  std::exception_ptr out_of_memory;
  for (std::size_t index = 0; index < count; ++index) {
    std::vector<Record> records;
    {
      std::unique_lock lock(mutex);
      while (!results[index]) {
        if (reading == 0) {
          // Every worker has ended: their stacks go back before the
          // calling thread reads on alone.
          lock.unlock();
          crew.join();
          try {
            work_one(true);
          } catch (const std::bad_alloc&) {
            lock.lock();
            results[index] = out_of_memory_records(lists[index]);
            continue;
          }
          lock.lock();
          continue;
        }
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
      for (const Record& record : records) {
        waiting_text -= record.text.size() + record.made_bytes;
      }
    }
    room.notify_all();
    ++done;
    progress.clear();
    // A file found in a folder that turns out to be no list is passed
    // over, as the files its first bytes already told were.
    const ListName& list = lists[index];
    if (list.folder && !records.empty() &&
        std::all_of(records.begin(), records.end(), [](const Record& record) {
          return record.status == ListStatus::not_a_list;
        })) {
      if (!list.member) {
        FolderCount& folder = folders[*list.folder];
        --folder.read;
        ++folder.skipped;
      }
      records.clear();
    }
    try {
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
  crew.join();
  applier.join();
  tell_folder_counts(folders, STDERR_FILENO);
  if (out_of_memory) {
    std::rethrow_exception(out_of_memory);
  }
}

}  // namespace vork::lists
