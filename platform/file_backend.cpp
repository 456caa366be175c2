/*
 * Moves byte ranges between a caller's memory and either a descriptor or a vector, at offsets the
 * caller gives, so the descriptor's own file position plays no part. Transfers through a
 * descriptor repeat until the range is done, the file ends or the system reports an error other
 * than EINTR. The descriptor is owned and closed here, while the vector is only pointed at.
 */
#include "platform/file_backend.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

FileBackend::~FileBackend() { close(); }

FileBackend::FileBackend(FileBackend&& other) noexcept { *this = std::move(other); }

FileBackend& FileBackend::operator=(FileBackend&& other) noexcept {
  if (this != &other) {
    close();
    descriptor_ = other.descriptor_;
    memory_ = other.memory_;
    // Leaves one owner, so the moved-from object's destructor does not close the descriptor a
    // second time.
    other.descriptor_ = -1;
    other.memory_ = nullptr;
  }
  return *this;
}

FileBackend FileBackend::descriptor(int descriptor) {
  FileBackend backend;
  backend.descriptor_ = descriptor < 0 ? -1 : descriptor;
  return backend;
}

FileBackend FileBackend::memory(std::vector<uint8_t>& bytes) {
  FileBackend backend;
  backend.memory_ = &bytes;
  return backend;
}

long FileBackend::read_at(uint8_t* destination, std::size_t count, int64_t at) {
  if (at < 0) return -1;
  if (memory_ != nullptr) {
    const auto size = static_cast<uint64_t>(memory_->size());
    const auto from = static_cast<uint64_t>(at);
    if (from >= size) return 0;
    // With 10 bytes held, a read of 5 at offset 8 gives min(5, 2) = 2.
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(count, size - from));
    if (n != 0) std::memcpy(destination, memory_->data() + from, n);
    return static_cast<long>(n);
  }
  if (descriptor_ < 0) return -1;
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(descriptor_, destination + done, count - done, at + static_cast<int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes already read are not reported: an error partway makes the whole read -1.
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

long FileBackend::read_at(iovec* pieces, int count, int64_t at) {
  if (at < 0) return -1;
  if (memory_ != nullptr || descriptor_ < 0) {
    long done = 0;
    for (int i = 0; i < count; ++i) {
      // A closed back end also comes this way and gets its -1 from the single read.
      const long n = read_at(static_cast<uint8_t*>(pieces[i].iov_base), pieces[i].iov_len, at + done);
      if (n < 0) return -1;
      done += n;
      if (static_cast<std::size_t>(n) < pieces[i].iov_len) break;  // the end of the file
    }
    return done;
  }
  long done = 0;
  while (count > 0) {
    const ssize_t n = ::preadv(descriptor_, pieces, count, at + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += n;
    // Skips the pieces filled, and the filled part of the next one.
    for (std::size_t left = static_cast<std::size_t>(n); left > 0;) {
      // With pieces of 4 and 6 bytes and n = 7, the first is passed over and the second moves on
      // by 3, leaving 3 to read at offset at + 7.
      const std::size_t used = std::min(left, pieces->iov_len);
      pieces->iov_base = static_cast<uint8_t*>(pieces->iov_base) + used;
      pieces->iov_len -= used;
      left -= used;
      if (pieces->iov_len == 0) {
        ++pieces;
        --count;
      }
    }
    // Empty pieces are passed over, so that a tail of them ends the loop without another call.
    while (count > 0 && pieces->iov_len == 0) {
      ++pieces;
      --count;
    }
  }
  return done;
}

bool FileBackend::write_at(const uint8_t* source, std::size_t count, int64_t at) {
  if (at < 0) {
    // File::flush keeps errno after a failed write, so refusals made here set it themselves.
    errno = EINVAL;
    return false;
  }
  if (memory_ != nullptr) {
    const std::size_t end = static_cast<std::size_t>(at) + count;
    // Growth fills any gap with zeros: 4 bytes at offset 10 of a 6-byte vector make it 14 long,
    // with 6 to 9 zero.
    if (memory_->size() < end) memory_->resize(end);
    if (count != 0) std::memcpy(memory_->data() + at, source, count);
    return true;
  }
  if (descriptor_ < 0) {
    errno = EBADF;
    return false;
  }
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(descriptor_, source + done, count - done, at + static_cast<int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;  // a write of nothing: no room
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

int FileBackend::close() {
  int result = 0;
  if (descriptor_ >= 0 && ::close(descriptor_) != 0) result = -1;
  // Forgotten even when closing failed, so a later close cannot hit a descriptor number that has
  // since been reused.
  descriptor_ = -1;
  memory_ = nullptr;
  return result;
}

}  // namespace platform
