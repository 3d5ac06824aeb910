#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vork::nodes {

// Where rows are written: room for the next row, then how much of it the
// row took.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // Room for `size` bytes, valid until `wrote`.
  virtual char* room(std::size_t size) = 0;
  // The row's bytes end at `end`, inside the room last given.
  virtual void wrote(const char* end) = 0;
};

// Rows appended to a string.
class StringSink final : public RowSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  char* room(std::size_t size) override;
  void wrote(const char* end) override;

 private:
  std::string& out_;
};

// A list's rows in blocks of memory of one size, which come from a pool
// the threads share and go back to it when the rows are let go: a run of
// many lists takes fresh memory from the system for the first few alone
// (fresh pages cost more than writing the rows). A row longer than a block
// gets a block of its own, not kept.
class RowBlocks final : public RowSink {
 public:
  RowBlocks() = default;
  RowBlocks(const RowBlocks&) = delete;
  RowBlocks& operator=(const RowBlocks&) = delete;
  ~RowBlocks() override { clear(); }

  char* room(std::size_t size) override;
  void wrote(const char* end) override;

  // The rows' bytes, a block at a time.
  std::vector<std::string_view> pieces() const;
  std::size_t bytes() const { return bytes_; }
  // Gives every block back.
  void clear();

  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::size_t used = 0;
  };
  std::vector<Block> blocks_;
  std::size_t bytes_ = 0;
};

}  // namespace vork::nodes
