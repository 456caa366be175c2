// The MIDI file on standard output, through open (O_TMPFILE), mkstemp,
// unlink, isatty and write.
#include "platform/standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace platform {

bool standard_output_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

File anonymous_temporary_file(int& error) {
  const char* chosen = std::getenv("TMPDIR");
  const std::string folder = chosen != nullptr && *chosen != '\0' ? chosen : "/tmp";
  // A file made without a name has none to leave behind, however the run
  // ends; where the file system makes none, a named one is unlinked at once.
  const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (unnamed >= 0) {
    error = 0;
    return File::adopt(unnamed);
  }
  std::string pattern = folder + "/.tuneweld-XXXXXX";
  const int descriptor = ::mkstemp(pattern.data());
  if (descriptor < 0) {
    error = errno;
    return File();
  }
  // Without a name, the file goes with its descriptor, however the run ends.
  ::unlink(pattern.c_str());
  error = 0;
  return File::adopt(descriptor);
}

File discarding_file() { return File::open("/dev/null", File::Mode::ReadWrite); }

int copy_to_standard_output(File& file) {
  if (!file.flush() || !file.seek(0)) return file.write_error() != 0 ? file.write_error() : EIO;
  std::vector<uint8_t> block(64 * 1024);
  for (;;) {
    const long got = file.read(block.data(), block.size());
    if (got < 0) return EIO;
    if (got == 0) return 0;
    for (long done = 0; done < got;) {
      const ssize_t put = ::write(STDOUT_FILENO, block.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += put;
    }
  }
}

}  // namespace platform
