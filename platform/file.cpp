#include "platform/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

File::~File() { close(); }

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    descriptor_ = other.descriptor_;
    memory_ = other.memory_;
    position_ = other.position_;
    write_buffer_ = std::move(other.write_buffer_);
    write_fill_ = other.write_fill_;
    buffer_start_ = other.buffer_start_;
    write_failed_ = other.write_failed_;
    write_error_ = other.write_error_;
    read_cache_ = std::move(other.read_cache_);
    other.reset();
  }
  return *this;
}

void File::reset() {
  descriptor_ = -1;
  memory_ = nullptr;
  position_ = 0;
  write_buffer_.clear();
  write_fill_ = 0;
  buffer_start_ = 0;
  write_failed_ = false;
  write_error_ = 0;
  read_cache_.reset();
}

File File::open(const std::string& path, Mode mode) {
  int flags = (mode == Mode::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), flags);
  } while (descriptor < 0 && errno == EINTR);
  return adopt(descriptor);
}

File File::adopt(int descriptor) {
  File file;
  file.descriptor_ = descriptor;
  return file;
}

File File::in_memory(std::vector<uint8_t>& bytes) {
  File file;
  file.memory_ = &bytes;
  return file;
}

long File::read_any(void* destination, std::size_t count) {
  if (!is_open() || !settle_writes()) return -1;
  if (count == 0) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  if (memory_ != nullptr) {
    const int64_t size = static_cast<int64_t>(memory_->size());
    if (position_ >= size) return 0;
    std::size_t available = static_cast<std::size_t>(size - position_);
    std::size_t n = std::min(count, available);
    std::memcpy(out, memory_->data() + position_, n);
    position_ += static_cast<int64_t>(n);
    return static_cast<long>(n);
  }
  if (count >= READ_BLOCK_SIZE) return read_direct(out, count);
  return read_cached(out, count);
}

long File::read_at(uint8_t* destination, std::size_t count, int64_t at) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(descriptor_, destination + done, count - done, at + static_cast<int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

long File::read_direct(uint8_t* destination, std::size_t count) {
  const long n = read_at(destination, count, position_);
  if (n > 0) position_ += n;
  return n;
}

long File::cached_slot(uint64_t block) {
  if (const long held = held_slot(block); held >= 0) return held;

  ReadCache& cache = *read_cache_;
  const std::size_t first = static_cast<std::size_t>(block % READ_SETS) * READ_WAYS;
  std::size_t victim = first;
  for (std::size_t slot = first + 1; slot < first + READ_WAYS; ++slot) {
    if (cache.last_use[slot] < cache.last_use[victim]) victim = slot;
  }
  const long n = read_at(cache.bytes.data() + victim * READ_BLOCK_SIZE, READ_BLOCK_SIZE,
                         static_cast<int64_t>(block * READ_BLOCK_SIZE));
  if (n < 0) {
    cache.block[victim] = NO_BLOCK;
    cache.last_use[victim] = 0;
    return -1;
  }
  cache.block[victim] = block;
  cache.length[victim] = static_cast<uint32_t>(n);
  cache.last_use[victim] = ++cache.clock;
  return static_cast<long>(victim);
}

long File::read_cached(uint8_t* destination, std::size_t count) {
  if (!read_cache_) {
    // Default-initialised: the blocks' bytes are not touched until read.
    read_cache_.reset(new ReadCache);
    read_cache_->block.fill(NO_BLOCK);
  }
  std::size_t done = 0;
  while (done < count) {
    const uint64_t at = static_cast<uint64_t>(position_) + done;
    const long slot = cached_slot(at / READ_BLOCK_SIZE);
    if (slot < 0) return -1;
    const auto index = static_cast<std::size_t>(slot);
    const auto offset = static_cast<std::size_t>(at % READ_BLOCK_SIZE);
    const std::size_t held = read_cache_->length[index];
    if (offset >= held) break;  // the end of the file
    const std::size_t n = std::min(count - done, held - offset);
    std::memcpy(destination + done, read_cache_->bytes.data() + index * READ_BLOCK_SIZE + offset, n);
    done += n;
    if (held < READ_BLOCK_SIZE) break;  // a block cut short ends the file
  }
  position_ += static_cast<int64_t>(done);
  return static_cast<long>(done);
}

long File::write_any(const void* source, std::size_t count) {
  if (!is_open() || write_failed_) return -1;
  if (count == 0) return 0;  // an empty write may come without a buffer
  const auto* in = static_cast<const uint8_t*>(source);
  if (write_fill_ != 0 && buffer_start_ + static_cast<int64_t>(write_fill_) != position_) {
    if (!flush()) return -1;
  }
  if (write_buffer_.size() < WRITE_BUFFER_SIZE) write_buffer_.resize(WRITE_BUFFER_SIZE);
  std::size_t left = count;
  while (left > 0) {
    if (write_fill_ == 0) buffer_start_ = position_;
    const std::size_t n = std::min(left, WRITE_BUFFER_SIZE - write_fill_);
    std::memcpy(write_buffer_.data() + write_fill_, in, n);
    write_fill_ += n;
    position_ += static_cast<int64_t>(n);
    in += n;
    left -= n;
    if (write_fill_ == WRITE_BUFFER_SIZE && !flush()) return -1;
  }
  return static_cast<long>(count);
}

bool File::flush() {
  if (write_fill_ == 0) return !write_failed_;
  // Blocks read before this write may no longer hold the file's bytes.
  if (read_cache_) read_cache_->block.fill(NO_BLOCK);
  if (memory_ != nullptr) {
    std::size_t end = static_cast<std::size_t>(buffer_start_) + write_fill_;
    if (memory_->size() < end) memory_->resize(end);
    std::memcpy(memory_->data() + buffer_start_, write_buffer_.data(), write_fill_);
  } else {
    std::size_t done = 0;
    while (done < write_fill_) {
      ssize_t n = ::pwrite(descriptor_, write_buffer_.data() + done, write_fill_ - done,
                           buffer_start_ + static_cast<int64_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        write_failed_ = true;
        write_error_ = n < 0 ? errno : ENOSPC;  // a write of nothing: no room
        break;
      }
      done += static_cast<std::size_t>(n);
    }
  }
  write_fill_ = 0;
  return !write_failed_;
}

int File::close() {
  if (!is_open()) return 0;
  int result = flush() ? 0 : -1;
  if (descriptor_ >= 0 && ::close(descriptor_) != 0) result = -1;
  reset();
  return result;
}

}  // namespace platform
