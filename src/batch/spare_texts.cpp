#include "batch/spare_texts.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace vork::lists {
namespace {

constexpr std::size_t kMostStrings = 24;
constexpr std::size_t kMostBytes = std::size_t{24} << 20;

struct Spares {
  Spares() { texts.reserve(kMostStrings); }
  std::mutex mutex;
  std::vector<std::string> texts;  // by capacity, smallest first
  std::size_t bytes = 0;
};

Spares& spares() {
  static Spares* const all = new Spares;  // used until the process ends
  return *all;
}

}  // namespace

std::string take_spare_text(std::size_t size) {
  std::string text;
  try {
    Spares& all = spares();
    const std::lock_guard lock(all.mutex);
    // The smallest that has the room.
    const auto fits = std::find_if(
        all.texts.begin(), all.texts.end(),
        [size](const std::string& spare) { return spare.capacity() >= size; });
    if (fits != all.texts.end()) {
      text = std::move(*fits);
      all.texts.erase(fits);
      all.bytes -= text.capacity();
    }
  } catch (const std::bad_alloc&) {
    // No pool: nothing is kept.
  }
  text.clear();
  return text;
}

void give_spare_text(std::string&& text) {
  // Declared before the lock, so that a string not kept is freed after it.
  std::string given = std::move(text);
  text = std::string();
  const std::size_t capacity = given.capacity();
  // Small strings are not worth keeping: their memory is the heap's own.
  if (capacity < (std::size_t{64} << 10) || capacity > kMostBytes) {
    return;
  }
  Spares* all_spares = nullptr;
  try {
    all_spares = &spares();
  } catch (const std::bad_alloc&) {
    return;
  }
  Spares& all = *all_spares;
  const std::lock_guard lock(all.mutex);
  // Room is made by freeing the smallest kept, while they are smaller than
  // the given one; otherwise the given one goes.
  while (all.texts.size() == kMostStrings ||
         all.bytes + capacity > kMostBytes) {
    if (all.texts.empty() || all.texts.front().capacity() >= capacity) {
      return;
    }
    all.bytes -= all.texts.front().capacity();
    all.texts.erase(all.texts.begin());
  }
  const auto at = std::lower_bound(all.texts.begin(), all.texts.end(), capacity,
                                   [](const std::string& spare, std::size_t c) {
                                     return spare.capacity() < c;
                                   });
  all.bytes += capacity;
  all.texts.insert(at, std::move(given));
}

}  // namespace vork::lists
