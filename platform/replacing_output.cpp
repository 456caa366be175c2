// Resolving an output's name through its links, the file and its mode and
// owner, and the link or rename that puts it in place.
#include "platform/replacing_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

using Result = ReplacingOutput::Result;

Result system_error(int error) { return {Result::Status::SystemError, error}; }
Result not_plain_file() { return {Result::Status::NotPlainFile, 0}; }

int open_unnamed(int folder, mode_t mode) {
  int descriptor;
  do {
    descriptor = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

int open_named(int folder, const char* name, mode_t mode) {
  int descriptor;
  do {
    descriptor = ::openat(folder, name, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

// The descriptor's file as /proc shows it, which linkat follows to the file
// itself: the way an unnamed file gets a name without further privilege.
struct DescriptorPath {
  explicit DescriptorPath(int descriptor) { std::snprintf(text, sizeof text, "/proc/self/fd/%d", descriptor); }
  char text[32];
};

int link_unnamed(int descriptor, int folder, const char* name) {
  return ::linkat(AT_FDCWD, DescriptorPath(descriptor).text, folder, name, AT_SYMLINK_FOLLOW);
}

int rename_in(int folder, const char* from, const char* to) { return ::renameat(folder, from, folder, to); }

int sync_descriptor(int descriptor) {
  int result;
  do {
    result = ::fsync(descriptor);
  } while (result != 0 && errno == EINTR);
  return result;
}

constexpr char PATTERN[] = ".tuneweld-XXXXXX";
constexpr int TRIES = 100;

// Completes the six X at the end of `name` with letters and digits, each
// call its own (as mkstemp does).
void fill_name(char* name) {
  static uint64_t counter = 0;
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  uint64_t value = (static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 20)) +
                   (static_cast<uint64_t>(::getpid()) << 32) + (++counter) * 0x9E3779B97F4A7C15ull;
  static constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  char* x = name + std::strlen(name) - 6;
  for (int i = 0; i < 6; ++i) {
    value = value * 6364136223846793005ull + 1442695040888963407ull;
    x[i] = LETTERS[(value >> 33) % (sizeof LETTERS - 1)];
  }
}

// Whether the folder open as `folder` is, or lies below, /dev or /proc: what
// is there stands for devices and for the descriptors of processes (such as
// /dev/stdout and /proc/self/fd/1), never for a file to replace, whatever it
// points at. The folder is taken as the system finds it, links followed: its
// folders are climbed one ".." at a time, to the root, however deep.
Result check_folder(int folder) {
  struct stat devices {};
  struct stat processes {};
  const bool have_devices = ::stat("/dev", &devices) == 0;
  const bool have_processes = ::stat("/proc", &processes) == 0;
  const auto same = [](const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  };
  // The folder at `descriptor` in `info`; on a failure the descriptor is
  // closed and the system's error given.
  const auto look_at = [](int descriptor, struct stat& info) {
    if (::fstat(descriptor, &info) == 0) return 0;
    const int error = errno;
    ::close(descriptor);
    return error;
  };
  int current = ::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (current < 0) return system_error(errno);
  struct stat here {};
  if (const int error = look_at(current, here)) return system_error(error);
  for (;;) {
    if ((have_devices && same(here, devices)) || (have_processes && same(here, processes))) {
      ::close(current);
      return not_plain_file();
    }
    const int parent = ::openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(current);
    if (parent < 0) return system_error(errno);
    struct stat above {};
    if (const int error = look_at(parent, above)) return system_error(error);
    if (same(above, here)) {  // the root is its own parent
      ::close(parent);
      return {};
    }
    here = above;
    current = parent;
  }
}

// The file name of `path`: what follows its last "/", or "." for a path
// that ends in "/" (the folder itself).
std::string name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.empty() ? "." : name;
}

}  // namespace

OutputCalls& output_calls() {
  static OutputCalls calls{open_unnamed, open_named, link_unnamed, rename_in, sync_descriptor};
  return calls;
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

ReplacingOutput::~ReplacingOutput() {
  discard();
  close_folders();
}

void ReplacingOutput::close_folders() {
  if (folder_ >= 0) ::close(folder_);
  if (synced_folder_ >= 0) ::close(synced_folder_);
  folder_ = -1;
  synced_folder_ = -1;
}

Result ReplacingOutput::resolve(const std::string& path) {
  discard();
  close_folders();
  target_.clear();
  name_.clear();
  replaces_ = false;
  if (path.empty()) return system_error(ENOENT);
  // `name` is the path as it reads from where the program runs; `lookup` is
  // the same read from `from`: where the program runs for the name given and
  // for a link to an absolute path, the folder of the link for a relative
  // one. Each folder is opened from the one before, so no path grows longer
  // than the longest one given or read from a link.
  std::string name = path;
  std::string lookup = path;
  int from = AT_FDCWD;
  int folder = -1;
  const auto fail = [&](const Result& result) {
    if (folder >= 0) ::close(folder);
    return result;
  };
  for (int links = 0;; ++links) {
    const int next = ::openat(lookup[0] == '/' ? AT_FDCWD : from, folder_of(lookup).c_str(),
                              O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (next < 0) return fail(system_error(errno));
    if (folder >= 0) ::close(folder);
    folder = next;
    from = folder;
    if (const Result checked = check_folder(folder); !checked.done()) return fail(checked);
    const std::string base = name_of(lookup);
    struct stat info;
    if (::fstatat(folder, base.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      const int error = errno;
      // A new name is made; a link that leads to no file is refused, since
      // the output would land at a name the user never typed.
      if (error == ENOENT && links == 0) break;
      return fail(system_error(error));
    }
    if (S_ISREG(info.st_mode)) {
      replaces_ = true;
      break;
    }
    if (!S_ISLNK(info.st_mode)) return fail(not_plain_file());
    if (links == MAX_OUTPUT_LINKS) return fail(system_error(ELOOP));

    char link[PATH_MAX];
    const ssize_t length = ::readlinkat(folder, base.c_str(), link, sizeof link);
    if (length < 0) return fail(system_error(errno));
    if (static_cast<std::size_t>(length) >= sizeof link) return fail(system_error(ENAMETOOLONG));
    const std::string points_at(link, static_cast<std::size_t>(length));
    if (points_at.empty()) return fail(system_error(ENOENT));
    // A relative link is read from the folder that holds it.
    if (points_at[0] == '/' || name.find('/') == std::string::npos) {
      name = points_at;
    } else {
      name = folder_of(name) + "/" + points_at;
    }
    lookup = points_at;
  }
  folder_ = folder;
  name_ = name_of(lookup);
  target_ = name;
  return {};
}

bool ReplacingOutput::is_file(const std::string& path) const {
  if (folder_ < 0) return false;
  struct stat mine;
  struct stat other;
  if (::fstatat(folder_, name_.c_str(), &mine, 0) != 0 || ::stat(path.c_str(), &other) != 0) return false;
  return mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

Result ReplacingOutput::create(Durability durability) {
  discard();
  if (folder_ < 0) return system_error(ENOENT);
  struct stat existing;
  if (replaces_) {
    // The file may have changed since it was resolved.
    if (::fstatat(folder_, name_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) return system_error(errno);
    if (!S_ISREG(existing.st_mode)) return not_plain_file();
  }
  if (synced_folder_ >= 0) ::close(synced_folder_);
  synced_folder_ = -1;
  if (durability == Durability::Synced) {
    synced_folder_ = ::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (synced_folder_ < 0) return system_error(errno);
  }

  // The file is made private; it gets the mode a newly created output
  // would have, or the owner, group and mode of the file it replaces (the
  // owner first: a change of owner clears the set-user-ID bits), before a
  // byte is written.
  mode_t mode;
  if (replaces_) {
    mode = existing.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  int descriptor = output_calls().open_unnamed(folder_, 0600);
  if (descriptor >= 0) {
    // The name by which it will be linked must lead to it (/proc is there).
    struct stat opened;
    struct stat through_proc;
    if (::fstat(descriptor, &opened) != 0 || ::stat(DescriptorPath(descriptor).text, &through_proc) != 0 ||
        opened.st_ino != through_proc.st_ino || opened.st_dev != through_proc.st_dev) {
      ::close(descriptor);
      descriptor = -1;
      errno = EOPNOTSUPP;
    }
  }
  if (descriptor >= 0) {
    unnamed_ = true;
  } else {
    // A file system that makes no unnamed files says so in one of these.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return system_error(errno);
    if (const Result named = create_named(); !named.done()) return named;
    descriptor = descriptor_;
  }

  if (replaces_ && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())) {
    // Keeping the old owner is a courtesy the user may not be allowed;
    // then at least its group, else the new file stays the user's own.
    if (::fchown(descriptor, existing.st_uid, existing.st_gid) != 0 &&
        ::fchown(descriptor, static_cast<uid_t>(-1), existing.st_gid) != 0) {
    }
  }
  (void)::fchmod(descriptor, mode);
  descriptor_ = descriptor;
  file_ = File::adopt(descriptor);
  return {};
}

Result ReplacingOutput::create_named() {
  if (!temporary_.prepare(folder_, PATTERN)) return system_error(ENAMETOOLONG);
  // The file is covered from the moment it exists.
  const InterruptionsHeld held;
  for (int tries = 0; tries < TRIES; ++tries) {
    fill_name(temporary_.text());
    const int descriptor = output_calls().open_named(folder_, temporary_.text(), 0600);
    if (descriptor >= 0) {
      temporary_.cover();
      descriptor_ = descriptor;
      unnamed_ = false;
      return {};
    }
    if (errno != EEXIST) return system_error(errno);
  }
  return system_error(EEXIST);
}

Result ReplacingOutput::link_temporary() {
  if (!temporary_.prepare(folder_, PATTERN)) return system_error(ENAMETOOLONG);
  const InterruptionsHeld held;
  for (int tries = 0; tries < TRIES; ++tries) {
    fill_name(temporary_.text());
    if (output_calls().link(descriptor_, folder_, temporary_.text()) == 0) {
      temporary_.cover();
      unnamed_ = false;
      return {};
    }
    if (errno != EEXIST) return system_error(errno);
  }
  return system_error(EEXIST);
}

Result ReplacingOutput::commit() {
  if (!file_.is_open() || descriptor_ < 0) return system_error(EBADF);
  // A write that failed earlier, or the last one, shows in the flush.
  if (!file_.flush()) return system_error(file_.write_error());
  if (synced_folder_ >= 0 && output_calls().sync(descriptor_) != 0) return system_error(errno);
  if (unnamed_ && !replaces_) {
    // A new name: the file takes it in one step, or a file that took the
    // name meanwhile is replaced as any other.
    if (output_calls().link(descriptor_, folder_, name_.c_str()) == 0) {
      unnamed_ = false;
      const int closed = file_.close();
      const int error = errno;
      descriptor_ = -1;
      if (closed != 0) {
        ::unlinkat(folder_, name_.c_str(), 0);
        return system_error(error);
      }
      if (synced_folder_ >= 0 && output_calls().sync(synced_folder_) != 0) return system_error(errno);
      return {};
    }
    if (errno != EEXIST) return system_error(errno);
  }
  if (unnamed_) {
    if (const Result linked = link_temporary(); !linked.done()) return linked;
  }
  // What the system says at close is the error of close itself.
  const int closed = file_.close();
  descriptor_ = -1;
  if (closed != 0) return system_error(errno);
  {
    // An interruption comes before the rename, and removes the temporary
    // file, or after it, and leaves the finished output.
    const InterruptionsHeld held;
    if (output_calls().rename(folder_, temporary_.text(), name_.c_str()) != 0) return system_error(errno);
    temporary_.uncover();
  }
  if (synced_folder_ >= 0 && output_calls().sync(synced_folder_) != 0) return system_error(errno);
  return {};
}

void ReplacingOutput::discard() {
  file_.close();
  descriptor_ = -1;
  unnamed_ = false;
  if (temporary_.covered()) {
    const InterruptionsHeld held;
    ::unlinkat(temporary_.folder(), temporary_.text(), 0);
    temporary_.uncover();
  }
}

}  // namespace platform
