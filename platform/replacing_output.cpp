// The temporary file of an output, its mode, and the rename that puts it in
// place.
#include "platform/replacing_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

using Result = ReplacingOutput::Result;

Result system_error(int error) { return {Result::Status::SystemError, error}; }

}  // namespace

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Result ReplacingOutput::create(const std::string& path) {
  discard();
  struct stat existing;
  const bool replaces = ::stat(path.c_str(), &existing) == 0;
  if (replaces && !S_ISREG(existing.st_mode)) return {Result::Status::NotPlainFile, 0};

  std::string pattern = folder_of(path) + "/.tuneweld-XXXXXX";
  const int descriptor = ::mkstemp(pattern.data());
  if (descriptor < 0) return system_error(errno);
  path_ = path;
  temporary_path_ = pattern;

  // mkstemp makes the file private; give it the mode a newly created output
  // would have, or that of the file it replaces.
  mode_t mode;
  if (replaces) {
    mode = existing.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  (void)::fchmod(descriptor, mode);
  file_ = File::adopt(descriptor);
  return {};
}

Result ReplacingOutput::commit() {
  if (temporary_path_.empty()) return system_error(EBADF);
  // A write that failed earlier, or the last one, shows in the flush; what
  // the system says at close is the error of close itself.
  if (!file_.flush()) return system_error(file_.write_error());
  if (file_.close() != 0) return system_error(errno);
  if (::rename(temporary_path_.c_str(), path_.c_str()) != 0) return system_error(errno);
  temporary_path_.clear();
  return {};
}

void ReplacingOutput::discard() {
  file_.close();
  if (!temporary_path_.empty()) {
    ::unlink(temporary_path_.c_str());
    temporary_path_.clear();
  }
}

}  // namespace platform
