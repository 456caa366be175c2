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
    buffer_start_ = other.buffer_start_;
    write_failed_ = other.write_failed_;
    other.reset();
  }
  return *this;
}

void File::reset() {
  descriptor_ = -1;
  memory_ = nullptr;
  position_ = 0;
  write_buffer_.clear();
  buffer_start_ = 0;
  write_failed_ = false;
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

long File::read(void* destination, std::size_t count) {
  if (!is_open() || !flush()) return -1;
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
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(descriptor_, out + done, count - done, position_ + static_cast<int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  position_ += static_cast<int64_t>(done);
  return static_cast<long>(done);
}

long File::write(const void* source, std::size_t count) {
  if (!is_open() || write_failed_) return -1;
  if (!write_buffer_.empty() &&
      buffer_start_ + static_cast<int64_t>(write_buffer_.size()) != position_) {
    if (!flush()) return -1;
  }
  if (write_buffer_.empty()) {
    buffer_start_ = position_;
    if (write_buffer_.capacity() < WRITE_BUFFER_SIZE) write_buffer_.reserve(WRITE_BUFFER_SIZE);
  }
  const auto* in = static_cast<const uint8_t*>(source);
  write_buffer_.insert(write_buffer_.end(), in, in + count);
  position_ += static_cast<int64_t>(count);
  if (write_buffer_.size() >= WRITE_BUFFER_SIZE && !flush()) return -1;
  return static_cast<long>(count);
}

bool File::flush() {
  if (write_buffer_.empty()) return !write_failed_;
  if (memory_ != nullptr) {
    std::size_t end = static_cast<std::size_t>(buffer_start_) + write_buffer_.size();
    if (memory_->size() < end) memory_->resize(end);
    std::memcpy(memory_->data() + buffer_start_, write_buffer_.data(), write_buffer_.size());
  } else {
    std::size_t done = 0;
    while (done < write_buffer_.size()) {
      ssize_t n = ::pwrite(descriptor_, write_buffer_.data() + done, write_buffer_.size() - done,
                           buffer_start_ + static_cast<int64_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        write_failed_ = true;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
  }
  write_buffer_.clear();
  return !write_failed_;
}

bool File::seek(int64_t offset) {
  if (!is_open() || offset < 0) return false;
  flush();  // a failed flush is remembered in write_failed_
  position_ = offset;
  return true;
}

bool File::seek_relative(int64_t offset) { return seek(position_ + offset); }

int File::close() {
  if (!is_open()) return 0;
  int result = flush() ? 0 : -1;
  if (descriptor_ >= 0 && ::close(descriptor_) != 0) result = -1;
  reset();
  return result;
}

}  // namespace platform
