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
#include <unordered_map>
#include <vector>

#include "platform/file_system.h"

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
  // The entry of `folder` that `name` finds, as match_name finds it among
  // the folder's entries; nothing when none does or the folder cannot be
  // read. Through the listing, unless the folders know better.
  virtual std::optional<std::string> match_entry(const std::string& folder, const std::string& name) const;
  // The identity of `folder`, for telling which folder a new entry went
  // into; nothing when it cannot be known.
  virtual std::optional<platform::FileIdentity> identity(const std::string& folder) const {
    (void)folder;
    return std::nullopt;
  }
};

// The folders on disk.
const Folders& disk_folders();

// The folders of `inner`, each folder's names kept once it has been listed
// (up to `kept_names` bytes of names in all), so that every later name
// looked for in it is matched, without listing it again, in a time that
// does not grow with the folder. A folder that cannot be read, or whose
// names pass the bound, is listed each time. For the names of one run: the
// entries the run itself makes are told through `created`, and a change
// made by anything else is not seen.
class KeptListing final : public Folders {
 public:
  static constexpr std::size_t KEPT_NAMES = 16 * 1024 * 1024;

  explicit KeptListing(const Folders& inner = disk_folders(), std::size_t kept_names = KEPT_NAMES)
      : inner_(inner), kept_names_(kept_names) {}
  bool has_entry(const std::string& folder, const std::string& name) const override {
    return inner_.has_entry(folder, name);
  }
  bool list(const std::string& folder, const std::function<void(std::string_view)>& visit) const override;
  std::optional<std::string> match_entry(const std::string& folder, const std::string& name) const override;
  std::optional<platform::FileIdentity> identity(const std::string& folder) const override {
    return inner_.identity(folder);
  }

  // True when some folder's names are kept: only then can an entry made by
  // the run change an answer.
  bool keeps_folders() const { return !kept_.empty(); }
  // The run has made an entry at `place`: every kept folder that is the
  // place's folder holds its name from now on.
  void created(const platform::EntryPlace& place);

 private:
  // One folder's names, grouped by their spelling with every letter in
  // lower case; each group in byte order.
  struct Kept {
    std::optional<platform::FileIdentity> identity;
    std::unordered_map<std::string, std::vector<std::string>> by_lower_case;
  };
  // Lists `folder` through the inner folders, handing `visit` each name,
  // and keeps its names when they fit.
  bool list_and_keep(const std::string& folder, const std::function<void(std::string_view)>& visit) const;
  static void add(Kept& kept, std::string_view name);

  const Folders& inner_;
  const std::size_t kept_names_;
  mutable std::unordered_map<std::string, Kept> kept_;  // by the folder's name as the matching names it
  // The kept folders by identity: one folder may be named in several ways.
  mutable std::unordered_map<platform::FileIdentity, std::vector<Kept*>, platform::FileIdentityHash> by_identity_;
  mutable std::size_t kept_bytes_ = 0;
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
  bool standard_input = false;  // the song "-", read from standard input: no path, no output beside it
};

// The names of the song "-": "-" in messages.
SongNames standard_input_song_names();

// The names of the song named `name` (upper-cased) and typed `typed`, whose
// output has `extension`; ".ROL" is appended to a name without a ".".
SongNames find_song_names(const std::string& name, const std::string& typed, const std::string& extension,
                          const Folders& folders);

}  // namespace tuneweld
