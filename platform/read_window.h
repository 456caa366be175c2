// A reader's own window over a file: the bytes after the place it last read,
// held for the reader alone, so that a reader going on through the file
// costs one read of the back end per window, whatever the other readers of
// the file do meanwhile. A window of some size reads the back end around the
// file's block cache, and one of none reads through the file: which readers
// get a window, of what size, and whether the file then drops its cache, is
// for their owner to decide (for a song's streams, song/read_policy.h).
//
// A read is answered as a read of the file would answer it: the bytes asked
// for, fewer where the file ends, or -1 when the back end fails, in which
// case the read is made again for just the bytes asked for.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/file.h"

namespace platform {

class ReadWindow {
 public:
  // The most bytes one read of the back end brings in; 0 (the start) reads
  // through the file itself, and so through its block cache.
  void set_capacity(std::size_t capacity) { capacity_ = capacity; }
  std::size_t capacity() const { return capacity_; }

  // Copies `count` bytes from offset `at` of `file` into `destination`:
  // through the file's own reads when they are more than the window holds,
  // as every read is while it has no size, and from this window otherwise.
  // The bytes copied, fewer at the end of the file, or -1 when they cannot
  // be read.
  long read(File& file, void* destination, std::size_t count, int64_t at) {
    if (count > capacity_ || at < 0) {
      file.seek(at);
      return file.read(destination, count);
    }
    if (at >= start_) {
      const auto offset = static_cast<uint64_t>(at - start_);
      // Held whole, or as far as the end of the file, which the window's
      // last read reached.
      if (offset + count <= held_ || (at_end_ && offset <= held_)) {
        const std::size_t n = std::min<std::size_t>(count, held_ - static_cast<std::size_t>(offset));
        if (n != 0) std::memcpy(destination, bytes_.data() + offset, n);
        return static_cast<long>(n);
      }
    }
    return refill(file, static_cast<uint8_t*>(destination), count, at);
  }

 private:
  // Reads the window at `at` and copies the bytes asked for from it.
  long refill(File& file, uint8_t* destination, std::size_t count, int64_t at);

  std::vector<uint8_t> bytes_;  // made at the first refill
  std::size_t capacity_ = 0;
  int64_t start_ = 0;       // the file offset of bytes_[0]
  std::size_t held_ = 0;    // bytes read into the window
  bool at_end_ = false;     // the window's last read reached the end of the file
};

}  // namespace platform
