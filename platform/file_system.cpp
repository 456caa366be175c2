// Questions to the file system about paths, through stat, lstat and the
// folder listing calls.
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace platform {

PathKind kind_of(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return PathKind::Missing;
  if (S_ISREG(info.st_mode)) return PathKind::PlainFile;
  if (S_ISDIR(info.st_mode)) return PathKind::Folder;
  return PathKind::Other;
}

bool entry_exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

std::optional<int64_t> file_size(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<int64_t>(info.st_size);
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat first;
  struct stat second;
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool list_folder(const std::string& folder, const std::function<void(std::string_view)>& visit) {
  // The entries are read in batches straight from the descriptor and named
  // in place: a folder of thousands of songs costs no copy of its names.
  // A read that fails partway ends the listing with the names read so far.
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return false;
  constexpr std::size_t BATCH = 32 * 1024;
  const std::unique_ptr<char[]> batch(new char[BATCH]);
  for (;;) {
    const ssize_t length = ::getdents64(descriptor, batch.get(), BATCH);
    if (length <= 0) break;
    for (ssize_t at = 0; at < length;) {
      const auto* entry = reinterpret_cast<const dirent64*>(batch.get() + at);
      visit(std::string_view(entry->d_name, std::strlen(entry->d_name)));
      at += entry->d_reclen;
    }
  }
  ::close(descriptor);
  return true;
}

}  // namespace platform
