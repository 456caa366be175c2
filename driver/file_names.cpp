#include "driver/file_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <optional>
#include <string_view>
#include <vector>

#include "common/letter_case.h"

namespace tuneweld {

namespace {

std::size_t last_component_start(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

bool exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> split(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

// The entry of `folder` spelled like `name`: the exact spelling, else the
// first case-insensitive match in byte order.
std::optional<std::string> match_entry(const std::string& folder, const std::string& name) {
  const std::string prefix = folder.empty() ? "" : (folder == "/" ? "/" : folder + "/");
  if (exists(prefix + name)) return name;
  DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
  if (directory == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(directory)) {
    if (equal_ignoring_case(name, entry->d_name) && (!best || std::string(entry->d_name) < *best)) {
      best = entry->d_name;
    }
  }
  ::closedir(directory);
  return best;
}

}  // namespace

std::string complete_name(const std::string& name, const std::string& extension) {
  if (name.find('.', last_component_start(name)) != std::string::npos) return name;
  return name + extension;
}

std::string find_on_disk(const std::string& path, const std::string& fallback) {
  const std::vector<std::string> parts = split(path);
  std::vector<std::string> typed = split(fallback.empty() ? path : fallback);
  if (typed.size() != parts.size()) typed = parts;

  std::string folder;  // what has been found so far; empty for the current folder
  std::string result;
  bool matching = true;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string spelled = typed[i];
    if (part.empty() || part == "." || part == "..") {
      spelled = part;
    } else if (matching) {
      if (std::optional<std::string> found = match_entry(folder, part)) {
        spelled = *found;
      } else {
        matching = false;  // nothing below a missing component can be matched
      }
    }
    if (i == 0) {
      result = spelled;
      folder = spelled.empty() ? "/" : spelled;
    } else {
      result += "/" + spelled;
      folder = result;
    }
  }
  return result;
}

std::string derive_output_name(const std::string& song_path) {
  const std::size_t start = last_component_start(song_path);
  const std::size_t dot = song_path.find('.', start);
  if (dot == std::string::npos) return song_path + ".MDI";
  const std::string extension = song_path.substr(dot + 1);
  bool has_lower = false;
  bool has_upper = false;
  for (char c : extension) {
    has_lower = has_lower || (c >= 'a' && c <= 'z');
    has_upper = has_upper || (c >= 'A' && c <= 'Z');
  }
  return song_path.substr(0, dot + 1) + ((has_lower && !has_upper) ? "mdi" : "MDI");
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool is_folder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat first;
  struct stat second;
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace tuneweld
