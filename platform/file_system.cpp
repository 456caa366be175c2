// Questions to the file system about paths, through stat, lstat and the
// folder listing calls.
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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
  const std::optional<FileIdentity> first = identity_of(a);
  if (!first) return false;
  const std::optional<FileIdentity> second = identity_of(b);
  return second && *first == *second;
}

std::optional<FileIdentity> identity_of(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

std::optional<EntryPlace> place_of(const std::string& path) {
  // As many links as the system itself follows before it gives up.
  constexpr int MAX_LINKS = 40;
  std::string name = path;
  for (int links = 0;; ++links) {
    struct stat info;
    if (::lstat(name.c_str(), &info) != 0) {
      if (errno != ENOENT) return std::nullopt;
      break;
    }
    if (!S_ISLNK(info.st_mode)) break;
    if (links == MAX_LINKS) return std::nullopt;
    char link[PATH_MAX];
    const ssize_t length = ::readlink(name.c_str(), link, sizeof link);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof link) return std::nullopt;
    const std::string points_at(link, static_cast<std::size_t>(length));
    const std::size_t slash = name.rfind('/');
    if (points_at[0] == '/' || slash == std::string::npos) {
      name = points_at;
    } else {
      name = name.substr(0, slash + 1) + points_at;
    }
  }
  const std::size_t slash = name.rfind('/');
  std::string entry = slash == std::string::npos ? name : name.substr(slash + 1);
  if (entry.empty() || entry == "." || entry == "..") return std::nullopt;
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
  const std::optional<FileIdentity> folder_identity = identity_of(folder);
  if (!folder_identity) return std::nullopt;
  return EntryPlace{*folder_identity, std::move(entry)};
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
