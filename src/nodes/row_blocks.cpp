#include "nodes/row_blocks.h"

#include <mutex>
#include <new>
#include <utility>

namespace vork::nodes {
namespace {

// Blocks kept for the next list; more than these are freed. A block is
// made only when none is kept, so keeping them all would not raise the
// peak of what the run holds: the bound is for what it holds between.
constexpr std::size_t kKeptBlocks = 96;

struct Pool {
  std::mutex mutex;
  std::vector<std::unique_ptr<char[]>> blocks;
};

Pool* pool() {
  static Pool* const kept = [] {
    // Made once and used until the process ends; without memory for it,
    // nothing is kept.
    Pool* made = new (std::nothrow) Pool;
    if (made != nullptr) {
      try {
        made->blocks.reserve(kKeptBlocks);
      } catch (const std::bad_alloc&) {
        delete made;
        made = nullptr;
      }
    }
    return made;
  }();
  return kept;
}

std::unique_ptr<char[]> take_block() {
  if (Pool* kept = pool()) {
    const std::lock_guard lock(kept->mutex);
    if (!kept->blocks.empty()) {
      std::unique_ptr<char[]> block = std::move(kept->blocks.back());
      kept->blocks.pop_back();
      return block;
    }
  }
  return std::unique_ptr<char[]>(new char[RowBlocks::kBlockSize]);
}

void give_block(std::unique_ptr<char[]> block) {
  if (Pool* kept = pool()) {
    const std::lock_guard lock(kept->mutex);
    if (kept->blocks.size() < kKeptBlocks) {
      kept->blocks.push_back(std::move(block));
      return;
    }
  }
  block.reset();
}

}  // namespace

char* StringSink::room(std::size_t size) {
  const std::size_t at = out_.size();
  out_.resize(at + size);
  return out_.data() + at;
}

void StringSink::wrote(const char* end) {
  out_.resize(static_cast<std::size_t>(end - out_.data()));
}

char* RowBlocks::room(std::size_t size) {
  if (blocks_.empty() || blocks_.back().size - blocks_.back().used < size) {
    blocks_.reserve(blocks_.size() + 1);
    Block block;
    if (size <= kBlockSize) {
      block.bytes = take_block();
      block.size = kBlockSize;
    } else {
      block.bytes.reset(new char[size]);
      block.size = size;
    }
    blocks_.push_back(std::move(block));
  }
  Block& last = blocks_.back();
  return last.bytes.get() + last.used;
}

void RowBlocks::wrote(const char* end) {
  Block& last = blocks_.back();
  const std::size_t used = static_cast<std::size_t>(end - last.bytes.get());
  bytes_ += used - last.used;
  last.used = used;
}

std::vector<std::string_view> RowBlocks::pieces() const {
  std::vector<std::string_view> out;
  out.reserve(blocks_.size());
  for (const Block& block : blocks_) {
    out.emplace_back(block.bytes.get(), block.used);
  }
  return out;
}

void RowBlocks::clear() {
  for (Block& block : blocks_) {
    if (block.size == kBlockSize) {
      give_block(std::move(block.bytes));
    }
  }
  blocks_.clear();
  bytes_ = 0;
}

}  // namespace vork::nodes
