// Questions to the file system about paths: what a path names, whether two
// paths name one file, and the names a folder holds. Nothing here opens a
// file for its bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class PathKind {
  Missing,    // nothing of that name, or it cannot be looked at
  PlainFile,
  Folder,
  Other,      // a device, a pipe, a socket
};

// What `path` names, a link followed to what it points at.
PathKind kind_of(const std::string& path);

// True when an entry of that name exists, a link counting as itself even
// when it points nowhere.
bool entry_exists(const std::string& path);

// The size in bytes of the file `path` names; nothing when it cannot be
// looked at.
std::optional<int64_t> file_size(const std::string& path);

// True when both paths name one existing file.
bool same_file(const std::string& a, const std::string& b);

// Hands `visit` the name of each entry of `folder` ("." and ".." included),
// in the order the system gives them, each name valid only during its call;
// false when the folder cannot be read.
bool list_folder(const std::string& folder, const std::function<void(std::string_view)>& visit);

}  // namespace platform
