// Resolving an output's name through its links, the temporary file, its mode
// and owner, and the rename that puts it in place.
#include "platform/replacing_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

using Result = ReplacingOutput::Result;

Result system_error(int error) { return {Result::Status::SystemError, error}; }
Result not_plain_file() { return {Result::Status::NotPlainFile, 0}; }

bool at_or_below(const char* path, const char* folder) {
  const std::size_t length = std::strlen(folder);
  return std::strncmp(path, folder, length) == 0 && (path[length] == '\0' || path[length] == '/');
}

// Refuses a name whose folder is, or lies below, /dev or /proc: what is
// there stands for devices and for the descriptors of processes (such as
// /dev/stdout and /proc/self/fd/1), never for a file to replace, whatever
// it points at. The folder is taken as the system finds it, links followed.
Result check_folder(const std::string& path) {
  char real[PATH_MAX];
  if (::realpath(folder_of(path).c_str(), real) == nullptr) return system_error(errno);
  if (at_or_below(real, "/dev") || at_or_below(real, "/proc")) return not_plain_file();
  return {};
}

}  // namespace

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Result ReplacingOutput::resolve(const std::string& path) {
  discard();
  target_.clear();
  replaces_ = false;
  std::string name = path;
  for (int links = 0;; ++links) {
    if (const Result folder = check_folder(name); !folder.done()) return folder;
    struct stat info;
    if (::lstat(name.c_str(), &info) != 0) {
      const int error = errno;
      // A new name is made; a link that leads to no file is refused, since
      // the output would land at a name the user never typed.
      if (error == ENOENT && links == 0) break;
      return system_error(error);
    }
    if (S_ISREG(info.st_mode)) {
      replaces_ = true;
      break;
    }
    if (!S_ISLNK(info.st_mode)) return not_plain_file();
    if (links == MAX_OUTPUT_LINKS) return system_error(ELOOP);

    char link[PATH_MAX];
    const ssize_t length = ::readlink(name.c_str(), link, sizeof link);
    if (length < 0) return system_error(errno);
    if (static_cast<std::size_t>(length) >= sizeof link) return system_error(ENAMETOOLONG);
    const std::string points_at(link, static_cast<std::size_t>(length));
    if (points_at.empty()) return system_error(ENOENT);
    // A relative link is read from the folder that holds it.
    if (points_at[0] == '/' || name.find('/') == std::string::npos) {
      name = points_at;
    } else {
      name = folder_of(name) + "/" + points_at;
    }
  }
  target_ = name;
  return {};
}

Result ReplacingOutput::create() {
  discard();
  if (target_.empty()) return system_error(ENOENT);
  struct stat existing;
  if (replaces_) {
    // The file may have changed since it was resolved.
    if (::lstat(target_.c_str(), &existing) != 0) return system_error(errno);
    if (!S_ISREG(existing.st_mode)) return not_plain_file();
  }

  if (!temporary_.prepare(folder_of(target_) + "/.tuneweld-XXXXXX")) return system_error(ENAMETOOLONG);
  int descriptor;
  {
    // The file is covered from the moment it exists.
    const InterruptionsHeld held;
    descriptor = ::mkostemp(temporary_.text(), O_CLOEXEC);
    if (descriptor < 0) return system_error(errno);
    temporary_.cover();
  }

  // mkstemp makes the file private; give it the mode a newly created output
  // would have, or the owner, group and mode of the file it replaces (the
  // owner first: a change of owner clears the set-user-ID bits).
  mode_t mode;
  if (replaces_) {
    if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) {
      if (::fchown(descriptor, existing.st_uid, existing.st_gid) != 0) {
        (void)::fchown(descriptor, static_cast<uid_t>(-1), existing.st_gid);
      }
    }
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
  if (!temporary_.covered()) return system_error(EBADF);
  // A write that failed earlier, or the last one, shows in the flush; what
  // the system says at close is the error of close itself.
  if (!file_.flush()) return system_error(file_.write_error());
  if (file_.close() != 0) return system_error(errno);
  // An interruption comes before the rename, and removes the temporary
  // file, or after it, and leaves the finished output.
  const InterruptionsHeld held;
  if (::rename(temporary_.text(), target_.c_str()) != 0) return system_error(errno);
  temporary_.uncover();
  return {};
}

void ReplacingOutput::discard() {
  file_.close();
  if (temporary_.covered()) {
    const InterruptionsHeld held;
    ::unlink(temporary_.text());
    temporary_.uncover();
  }
}

}  // namespace platform
