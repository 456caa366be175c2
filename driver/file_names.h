// The names of the command line: completing them, and finding each on a file
// system that tells upper from lower case.
//
// Names arrive upper-cased. Each component of a path is matched to the
// entries of its folder: an exact match wins, otherwise the first entry, in
// byte order, that matches without regard to case. Completion looks only at
// the last component, so a "." in a folder name never counts as an extension.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tuneweld {

// `name` with `extension` (such as ".ROL") appended when its last component
// holds no ".".
std::string complete_name(const std::string& name, const std::string& extension);

// The output beside the song: everything after the first "." of the song's
// file name replaced by `extension` (upper case, such as "MDI"), in lower
// case when the song's extension is.
std::string derive_output_name(const std::string& song_path, const std::string& extension = "MDI");

// The file system as the matching sees it. A folder is named as the matching
// has found it so far: "" for the current folder, "/" for the root.
class Folders {
 public:
  virtual ~Folders() = default;
  // True when `folder` has an entry spelled exactly `name`.
  virtual bool has_entry(const std::string& folder, const std::string& name) const = 0;
  // Hands `visit` the name of each entry of `folder`, in any order, each
  // name valid only during its call; false when the folder cannot be read.
  virtual bool list(const std::string& folder, const std::function<void(std::string_view)>& visit) const = 0;
};

// The folders on disk.
const Folders& disk_folders();

// The folders of `inner`, the names of the folder listed last kept (up to
// KEPT_NAMES bytes of them), so that the next name looked for in that folder
// is matched without listing it again. For the names of one run, between
// which the run itself creates no file.
class KeptListing final : public Folders {
 public:
  static constexpr std::size_t KEPT_NAMES = 64 * 1024;

  explicit KeptListing(const Folders& inner = disk_folders()) : inner_(inner) {}
  bool has_entry(const std::string& folder, const std::string& name) const override {
    return inner_.has_entry(folder, name);
  }
  bool list(const std::string& folder, const std::function<void(std::string_view)>& visit) const override;

 private:
  const Folders& inner_;
  mutable std::optional<std::string> folder_;  // the folder whose names are kept
  mutable std::string names_;                  // each name followed by a zero byte
};

// The entry of `entries` that `name` finds: `name` itself when it is there,
// else the first, in byte order, equal to it without regard to case.
std::optional<std::string> match_name(const std::string& name, const std::vector<std::string>& entries);

// The path as it is spelled in `folders`. Components with no match keep the
// spelling of `fallback` (the same path as the user typed it, component for
// component) or, when `fallback` is empty, that of `path`; nothing below a
// component with no match is looked for.
std::string find_spelling(const std::string& path, const std::string& fallback = "",
                          const Folders& folders = disk_folders());

// The names of one song of the command line, found on disk once, before
// anything of its run is created.
struct SongNames {
  std::string path;            // the spelling that opens it
  std::string shown;           // as found on disk, and as typed where nothing was found: what messages tell
  std::string derived_output;  // the output beside it, with the rendition's extension
};

// The names of the song named `name` (upper-cased) and typed `typed`, whose
// output has `extension`; ".ROL" is appended to a name without a ".".
SongNames find_song_names(const std::string& name, const std::string& typed, const std::string& extension,
                          const Folders& folders);

}  // namespace tuneweld
