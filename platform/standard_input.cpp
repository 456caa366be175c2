// The song on standard input, through isatty and read.
#include "platform/standard_input.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/standard_output.h"

namespace platform {

bool standard_input_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

// The bytes go into a local file that is moved into the result only after the last step succeeds;
// an early return leaves `error` set and the file behind.
StandardInputCopy copy_standard_input() {
  StandardInputCopy copy;
  File file = anonymous_temporary_file(copy.error);
  if (!file.is_open()) return copy;
  std::vector<uint8_t> block(64 * 1024);
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, block.data(), block.size());
    if (got < 0) {
      // A signal that interrupts the read before any byte arrives is no failure, so the read is
      // made again.
      if (errno == EINTR) continue;
      copy.error = errno;
      return copy;
    }
    if (got == 0) break;
    if (file.write(block.data(), static_cast<std::size_t>(got)) < 0) {
      // EIO stands in when no write error was recorded, so a failed copy never reports error 0.
      copy.error = file.write_error() != 0 ? file.write_error() : EIO;
      return copy;
    }
    copy.size += got;
  }
  // Rewound so that the receiver reads from the first byte.
  if (!file.flush() || !file.seek(0)) {
    copy.error = file.write_error() != 0 ? file.write_error() : EIO;
    return copy;
  }
  copy.file = std::move(file);
  return copy;
}

}  // namespace platform
