// Questions to the file system about paths: what a path names, whether two
// paths name one file, where the entry a path leads to lies, and the names a
// folder holds. Nothing here opens a file for its bytes.
#pragma once

#include <cstddef>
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

// What tells one existing file from every other: its device and its number
// there. Two paths name one file when their identities are equal.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t number = 0;

  bool operator==(const FileIdentity&) const = default;
};

struct FileIdentityHash {
  std::size_t operator()(const FileIdentity& identity) const {
    return std::hash<uint64_t>()(identity.number * 0x9E3779B97F4A7C15ull ^ identity.device);
  }
};

// The identity of the file `path` names, a link followed to what it points
// at; nothing when it cannot be looked at.
std::optional<FileIdentity> identity_of(const std::string& path);

// An entry's place: the folder that holds it, by identity, and its name
// there.
struct EntryPlace {
  FileIdentity folder;
  std::string name;

  bool operator==(const EntryPlace&) const = default;
};

struct EntryPlaceHash {
  std::size_t operator()(const EntryPlace& place) const {
    return FileIdentityHash()(place.folder) ^ std::hash<std::string>()(place.name);
  }
};

// The place of the entry that `path` finally leads to, its links followed
// (a relative one from its own folder), whether or not that entry exists: a
// link that points nowhere leads to the name it points at, which a file made
// there would fill. Nothing when a folder on the way cannot be looked at, or
// the links loop.
std::optional<EntryPlace> place_of(const std::string& path);

// Hands `visit` the name of each entry of `folder` ("." and ".." included),
// in the order the system gives them, each name valid only during its call;
// false when the folder cannot be read.
bool list_folder(const std::string& folder, const std::function<void(std::string_view)>& visit);

}  // namespace platform
