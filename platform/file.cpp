/*
 * Keeps a file's position, buffered writes, block cache and error state in step over one back end.
 * Bytes collect in the write buffer until flush hands them on and records a failure, after which
 * flush answers false and write_through -1 until reset clears the state. Destruction and move
 * assignment both go through close, so buffered bytes are sent out before the back end is let go.
 */
#include "platform/file.h"

#include <fcntl.h>

#include <cerrno>
#include <utility>

namespace platform {

File::~File() { close(); }

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    backend_ = std::move(other.backend_);
    cache_ = std::move(other.cache_);
    writes_ = std::move(other.writes_);
    position_ = other.position_;
    write_failed_ = other.write_failed_;
    write_error_ = other.write_error_;
    cache_dropped_ = other.cache_dropped_;
    other.reset();
  }
  return *this;
}

void File::reset() {
  backend_ = FileBackend();
  cache_ = BlockCache();
  writes_ = WriteBuffer();
  position_ = 0;
  write_failed_ = false;
  write_error_ = 0;
  cache_dropped_ = false;
}

File File::open(const std::string& path, Mode mode) {
  const int flags = (mode == Mode::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), flags);
  } while (descriptor < 0 && errno == EINTR);
  return adopt(descriptor);
}

File File::adopt(int descriptor) { return File(FileBackend::descriptor(descriptor)); }

File File::in_memory(std::vector<uint8_t>& bytes) { return File(FileBackend::memory(bytes)); }

long File::write_through(const void* source, std::size_t count) {
  if (!is_open() || write_failed_) return -1;
  if (count == 0) return 0;
  // The buffer holds one continuous run, so bytes for another place wait until it has gone out.
  if (!writes_.continues_at(position_) && !flush()) return -1;
  const auto* in = static_cast<const uint8_t*>(source);
  std::size_t left = count;
  while (left > 0) {
    const std::size_t n = writes_.take(position_, in, left);
    position_ += static_cast<int64_t>(n);
    in += n;
    left -= n;
    if (writes_.full() && !flush()) return -1;
  }
  return static_cast<long>(count);
}

bool File::flush() {
  if (writes_.empty()) return !write_failed_;
  // Blocks read before these bytes were written may no longer hold the file's.
  cache_.forget();
  if (!writes_.write_out(backend_)) {
    write_failed_ = true;
    // Taken at once, before another call can change errno.
    write_error_ = errno;
  }
  return !write_failed_;
}

int File::close() {
  if (!is_open()) return 0;
  // An earlier failed write gives -1 here too, even with nothing left to flush.
  int result = flush() ? 0 : -1;
  if (backend_.close() != 0) result = -1;
  // This clears the error number as well; a caller who wants it calls flush and then write_error
  // before closing.
  reset();
  return result;
}

}  // namespace platform
