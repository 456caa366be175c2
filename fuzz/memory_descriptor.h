// A file of the operating system that lives in memory (memfd): the
// descriptor back end of the program's files, without a disk.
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

}  // namespace fuzz_input
