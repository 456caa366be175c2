/*
 * Grows one vector a step at a time and reads into its tail, so the vector's size doubles as the
 * count of bytes read so far.
 */
#include "platform/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

WholeFile read_whole_file(const std::string& path, std::size_t limit) {
  WholeFile file;
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    file.error = errno;
    return file;
  }
  constexpr std::size_t STEP = 16 * 1024;
  for (;;) {
    const std::size_t filled = file.bytes.size();
    // With a limit of 100, a file of 100 bytes passes and one of 101 is too large.
    if (filled > limit) {
      file.too_large = true;
      break;
    }
    file.bytes.resize(filled + STEP);
    const ssize_t n = ::read(descriptor, file.bytes.data() + filled, STEP);
    if (n < 0 && errno == EINTR) {
      // Without this, the unfilled step would count as bytes of the file.
      file.bytes.resize(filled);
      continue;
    }
    if (n < 0) file.error = errno;
    file.bytes.resize(filled + (n > 0 ? static_cast<std::size_t>(n) : 0));
    if (n <= 0) break;
  }
  ::close(descriptor);
  return file;
}

std::string error_text(int error) { return std::strerror(error); }

}  // namespace platform
