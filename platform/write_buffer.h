// The write buffer of one file: bytes bound for consecutive places of the
// file, collected so that a writer that writes a byte at a time makes one
// write of the back end per 64 KiB. The File decides when they go out.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/file_backend.h"

namespace platform {

class WriteBuffer {
 public:
  static constexpr std::size_t SIZE = 64 * 1024;

  bool empty() const { return fill_ == 0; }
  bool full() const { return fill_ == SIZE; }
  // True when bytes for offset `at` continue the held ones (or none are held).
  bool continues_at(int64_t at) const { return fill_ == 0 || start_ + static_cast<int64_t>(fill_) == at; }

  // The common case, kept inline: takes all `count` bytes for offset `at`
  // when they continue the held ones and leave room; false, taking nothing,
  // otherwise.
  bool append(int64_t at, const uint8_t* source, std::size_t count) {
    if (fill_ == 0 || count == 0 || count >= SIZE - fill_ || start_ + static_cast<int64_t>(fill_) != at) return false;
    copy(bytes_.get() + fill_, source, count);
    fill_ += count;
    return true;
  }
  // Takes the first `count` of the SOURCE_SIZE bytes at `source` as append
  // takes its bytes. All SOURCE_SIZE of them are copied, by one copy of a
  // size known when compiled: those past `count` land in room not yet
  // filled, which the bytes taken next overwrite. So this takes nothing
  // unless all SOURCE_SIZE fit. A `count` of 0 takes nothing and copies
  // only into that room.
  template <std::size_t SOURCE_SIZE>
  bool append_first(int64_t at, const uint8_t* source, std::size_t count) {
    if (fill_ == 0 || SOURCE_SIZE >= SIZE - fill_ || start_ + static_cast<int64_t>(fill_) != at) {
      return false;
    }
    std::memcpy(bytes_.get() + fill_, source, SOURCE_SIZE);
    fill_ += count;
    return true;
  }
  // Room for SOURCE_SIZE bytes right after the held ones, lent to a writer
  // that stores an event there itself rather than copy it in: where to store
  // them, or null when none are held or they would not leave room. The
  // caller knows that the held bytes end where its bytes belong.
  // commit(count) then takes the first `count` of them; the rest is room not
  // yet filled, which the bytes taken next overwrite.
  template <std::size_t SOURCE_SIZE>
  uint8_t* room() {
    static_assert(SOURCE_SIZE < SIZE, "room for more than a buffer");
    // fill_ from 1 to SIZE - SOURCE_SIZE - 1, in one comparison.
    if (fill_ - 1 >= SIZE - SOURCE_SIZE - 1) return nullptr;
    return bytes_.get() + fill_;
  }
  void commit(std::size_t count) { fill_ += count; }
  // Takes as many of `count` bytes for offset `at` as there is room for and
  // answers how many; the held bytes, if any, must continue at `at`.
  std::size_t take(int64_t at, const uint8_t* source, std::size_t count) {
    if (!bytes_) bytes_.reset(new uint8_t[SIZE]);  // not touched until written
    if (fill_ == 0) start_ = at;
    const std::size_t n = std::min(count, SIZE - fill_);
    std::memcpy(bytes_.get() + fill_, source, n);
    fill_ += n;
    return n;
  }
  // Writes the held bytes to their place in `backend` and holds none
  // afterwards; false when the back end refused them.
  bool write_out(FileBackend& backend) {
    if (fill_ == 0) return true;
    const bool written = backend.write_at(bytes_.get(), fill_, start_);
    fill_ = 0;
    return written;
  }

 private:
  // Most writes are an event's few bytes, whose count is known only here:
  // up to 8 bytes are copied inline, as two copies of fixed size that may
  // overlap, rather than by a call.
  static void copy(uint8_t* destination, const uint8_t* source, std::size_t count) {
    if (count >= 4 && count <= 8) {
      uint32_t head;
      uint32_t tail;
      std::memcpy(&head, source, 4);
      std::memcpy(&tail, source + count - 4, 4);
      std::memcpy(destination, &head, 4);
      std::memcpy(destination + count - 4, &tail, 4);
    } else if (count < 4) {  // 1 to 3
      destination[0] = source[0];
      destination[count / 2] = source[count / 2];
      destination[count - 1] = source[count - 1];
    } else {
      std::memcpy(destination, source, count);
    }
  }

  std::unique_ptr<uint8_t[]> bytes_;  // made at the first write
  std::size_t fill_ = 0;              // the first fill_ bytes belong at start_
  int64_t start_ = 0;
};

}  // namespace platform
