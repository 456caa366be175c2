// An input opened only when it is a plain file, through stat, open and fstat.
#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

InputFile refused(int error) {
  InputFile input;
  input.error = error;
  return input;
}

InputFile special() {
  InputFile input;
  input.special_file = true;
  return input;
}

}  // namespace

InputFile open_input_file(const std::string& path) {
  // Looked at before it is opened: opening a device may act on it, and
  // opening a pipe waits for its writer.
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return refused(errno);
  if (S_ISDIR(info.st_mode)) return refused(EISDIR);
  if (!S_ISREG(info.st_mode)) return special();

  // The name may have changed hands since: opened without waiting, and
  // looked at again through the descriptor.
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return refused(errno);
  InputFile input;
  input.file = File::adopt(descriptor);
  if (::fstat(descriptor, &info) != 0) return refused(errno);
  if (S_ISDIR(info.st_mode)) return refused(EISDIR);
  if (!S_ISREG(info.st_mode)) return special();
  // Reads of a plain file never wait; the flag is dropped all the same.
  (void)::fcntl(descriptor, F_SETFL, 0);
  return input;
}

}  // namespace platform
