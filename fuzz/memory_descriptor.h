// A file of the operating system that lives in memory (memfd): the
// descriptor back end of the program's files, without a disk. Such a file
// may also be sparse: a few stretches of bytes at places far apart, gigabytes
// of it a hole that takes no memory and reads as zeros.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz_input {

// A descriptor of a new file holding `bytes`, or -1 when none can be made.
inline int memory_descriptor(const std::vector<uint8_t>& bytes) {
  const int descriptor = ::memfd_create("tuneweld-fuzz", MFD_CLOEXEC);
  if (descriptor < 0) return -1;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(descriptor);
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return descriptor;
}

// Bytes that a sparse file holds at a place of its own.
struct Stretch {
  uint64_t at;
  const std::vector<uint8_t>* bytes;
};

// A descriptor of a new file of `size` bytes (or up to the end of its last
// stretch, when that is farther) holding the stretches, written in order, and
// zeros everywhere else; -1 when none can be made.
inline int sparse_descriptor(const std::vector<Stretch>& stretches, uint64_t size) {
  const int descriptor = ::memfd_create("tuneweld-fuzz-sparse", MFD_CLOEXEC);
  if (descriptor < 0) return -1;
  if (::ftruncate(descriptor, static_cast<off_t>(size)) != 0) {
    ::close(descriptor);
    return -1;
  }
  for (const Stretch& stretch : stretches) {
    const std::vector<uint8_t>& bytes = *stretch.bytes;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::pwrite(descriptor, bytes.data() + done, bytes.size() - done,
                                 static_cast<off_t>(stretch.at + done));
      if (n <= 0) {
        ::close(descriptor);
        return -1;
      }
      done += static_cast<std::size_t>(n);
    }
  }
  return descriptor;
}

}  // namespace fuzz_input
