#include "platform/read_window.h"

namespace platform {

long ReadWindow::refill(File& file, uint8_t* destination, std::size_t count, int64_t at) {
  bytes_.resize(capacity_);
  file.seek(at);
  const long n = file.read_uncached(bytes_.data(), capacity_);
  if (n < 0) {
    // Nothing is held; the bytes asked for may still be readable alone.
    held_ = 0;
    at_end_ = false;
    file.seek(at);
    return file.read_uncached(destination, count);
  }
  start_ = at;
  held_ = static_cast<std::size_t>(n);
  at_end_ = held_ < capacity_;
  const std::size_t given = std::min(count, held_);
  if (given != 0) std::memcpy(destination, bytes_.data(), given);
  return static_cast<long>(given);
}

}  // namespace platform
