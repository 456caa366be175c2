// The null device as an output, through stat, open and fstat.
#include "platform/null_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

bool is_null(const struct stat& info) {
  return S_ISCHR(info.st_mode) && major(info.st_rdev) == 1 && minor(info.st_rdev) == 3;
}

}  // namespace

bool is_null_device(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && is_null(info);
}

File open_null_device(const std::string& path, int& error) {
  // Only a name that was the null device when looked at is opened (opening
  // another device may act on it), and it is looked at again through the
  // descriptor, since the name may have changed hands in between.
  if (!is_null_device(path)) {
    error = ENODEV;
    return File();
  }
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    error = errno;
    return File();
  }
  File file = File::adopt(descriptor);
  struct stat info;
  if (::fstat(descriptor, &info) != 0 || !is_null(info)) {
    error = ENODEV;
    return File();
  }
  error = 0;
  return file;
}

}  // namespace platform
