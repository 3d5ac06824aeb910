#include "input/member_source.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vork::lists {
namespace {

constexpr int kEndOfText = 26;
constexpr std::size_t kDiscardBuffer = std::size_t{64} * 1024;

}  // namespace

MemberSource::MemberSource(std::unique_ptr<MemberWalker> walker,
                           std::string head, HeadEnd head_end)
    : walker_(std::move(walker)), head_(std::move(head)), head_end_(head_end) {}

long MemberSource::read(char* buffer, std::size_t capacity) {
  try {
    return read_on(buffer, capacity);
  } catch (const std::bad_alloc&) {
    state_ = State::failed;
    reason_ = kOutOfMemory;
    return -1;
  }
}

std::string MemberSource::failure_reason() const {
  return reason_.empty() ? walker_->failure_reason() : reason_;
}

long MemberSource::read_on(char* buffer, std::size_t capacity) {
  if (state_ == State::head) {
    if (head_given_ < head_.size()) {
      const std::size_t count = std::min(capacity, head_.size() - head_given_);
      std::memcpy(buffer, head_.data() + head_given_, count);
      head_given_ += count;
      return hand_out(buffer, static_cast<long>(count),
                      head_end_ == HeadEnd::more);
    }
    switch (head_end_) {
      case HeadEnd::more:
        state_ = State::member;
        break;
      case HeadEnd::end:
        state_ = State::rest;
        break;
      case HeadEnd::failed:
        state_ = State::failed;
        break;
    }
  }
  if (state_ == State::member) {
    const long got = walker_->read(buffer, capacity);
    if (got < 0) {
      state_ = State::failed;
      return -1;
    }
    if (got > 0) {
      return hand_out(buffer, got, true);
    }
    state_ = State::rest;
  }
  return finish(false) ? 0 : -1;
}

long MemberSource::hand_out(const char* piece, long count, bool member_left) {
  if (std::memchr(piece, kEndOfText, static_cast<std::size_t>(count)) ==
      nullptr) {
    return count;
  }
  // Every reader of a nodelist stops at its first byte 26 and asks for
  // nothing more: the rest is checked now, before the text's last piece is
  // handed out, or damage after it would go unseen.
  const bool failed_after =
      state_ == State::head && head_end_ == HeadEnd::failed;
  state_ = failed_after ? State::failed : State::rest;
  return finish(member_left) ? count : -1;
}

// Reads what is left of the member, if anything, and passes over the rest
// of the archive; false when anything in them is damaged.
bool MemberSource::finish(bool member_left) {
  if (state_ == State::rest && member_left) {
    std::vector<char> discard(kDiscardBuffer);
    long got = 0;
    while ((got = walker_->read(discard.data(), discard.size())) > 0) {
    }
    if (got < 0) {
      state_ = State::failed;
    }
  }
  Member member;
  while (state_ == State::rest) {
    switch (walker_->next(member)) {
      case MemberWalker::Step::member:
        break;
      case MemberWalker::Step::end:
        state_ = State::end;
        break;
      case MemberWalker::Step::failed:
        state_ = State::failed;
        break;
    }
  }
  return state_ == State::end;
}

}  // namespace vork::lists
