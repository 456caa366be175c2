// Completing the names of the command line and matching them, component by
// component, to the entries of their folders.
#include "driver/file_names.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "common/letter_case.h"
#include "platform/file_system.h"

namespace tuneweld {

namespace {

// Gives the index just past the last "/", or 0 without one: 6 for "SONGS/A.ROL". A path that ends
// in "/" gives its own length, which stands for an empty last component.
std::size_t last_component_start(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// The result holds at least one part, and empty parts are kept: "/A/B" gives "", "A", "B".
// find_spelling needs that empty first part to tell a path from the root.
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

// The entry that a name finds among entries offered one at a time.
class Match {
 public:
  explicit Match(const std::string& name) : name_(name) {}
  void offer(std::string_view entry) {
    // An exact match ends the search: whatever is offered after it is ignored.
    if (exact_ || !equal_ignoring_case(name_, entry)) return;
    exact_ = entry == name_;
    // The smaller name in byte order stays, so the result does not depend on the order of the
    // offers: for "TUNE", "tune" and "Tune" leave "Tune" either way. The entry is copied, since
    // its view may end with the call.
    if (!best_ || exact_ || entry < *best_) best_ = entry;
  }
  const std::optional<std::string>& result() const { return best_; }

 private:
  // Held by reference: the name must outlive the Match.
  const std::string& name_;
  std::optional<std::string> best_;
  bool exact_ = false;
};

class DiskFolders final : public Folders {
 public:
  // The exact entry is looked up by its path rather than in the listing, so
  // it is found in a folder that may be searched but not read.
  bool has_entry(const std::string& folder, const std::string& name) const override {
    // The root already ends in "/", and the current folder takes no prefix: a "/" put after its
    // empty name would lead to the root.
    const std::string prefix = folder.empty() ? "" : (folder == "/" ? "/" : folder + "/");
    return platform::entry_exists(prefix + name);
  }
  bool list(const std::string& folder, const std::function<void(std::string_view)>& visit) const override {
    return platform::list_folder(folder.empty() ? "." : folder, visit);
  }
  std::optional<platform::FileIdentity> identity(const std::string& folder) const override {
    return platform::identity_of(folder.empty() ? "." : folder);
  }
};

}  // namespace

// The search starts at the last component, so "MY.DIR/SONG" gets the extension. A "." anywhere in
// that component counts, even as its first character.
std::string complete_name(const std::string& name, const std::string& extension) {
  if (name.find('.', last_component_start(name)) != std::string::npos) return name;
  return name + extension;
}

std::string derive_output_name(const std::string& song_path, const std::string& extension_wanted) {
  const std::size_t start = last_component_start(song_path);
  const std::size_t dot = song_path.find('.', start);
  if (dot == std::string::npos) return song_path + "." + extension_wanted;
  const std::string extension = song_path.substr(dot + 1);
  bool has_lower = false;
  bool has_upper = false;
  for (char c : extension) {
    has_lower = has_lower || is_small_letter(static_cast<unsigned char>(c));
    has_upper = has_upper || is_capital_letter(static_cast<unsigned char>(c));
  }
  // Lower case needs a small letter and no capital: "tune.rol" gives "tune.mdi", but "tune.Rol"
  // and "tune.123" give "tune.MDI". The cut is at the first ".", so "a.b.rol" gives "a.mdi".
  return song_path.substr(0, dot + 1) + ((has_lower && !has_upper) ? to_lower(extension_wanted) : extension_wanted);
}

const Folders& disk_folders() {
  static const DiskFolders disk;
  return disk;
}

std::optional<std::string> Folders::match_entry(const std::string& folder, const std::string& name) const {
  Match match(name);
  list(folder, [&match](std::string_view entry) { match.offer(entry); });
  return match.result();
}

// Inserts the name at its sorted place and drops a repeated one. match_entry relies on this order,
// both for its binary search and for taking the front of the group as the first in byte order.
void KeptListing::add(Kept& kept, std::string_view name) {
  std::vector<std::string>& group = kept.by_lower_case[to_lower(std::string(name))];
  const auto at = std::lower_bound(group.begin(), group.end(), name);
  if (at == group.end() || *at != name) group.emplace(at, name);
}

// The visitor gets each entry even after the names have passed the bound. They are gathered in a
// separate Kept and stored only after a complete listing that fits, so a partly listed folder
// never answers for a whole one.
bool KeptListing::list_and_keep(const std::string& folder,
                                const std::function<void(std::string_view)>& visit) const {
  Kept fresh;
  std::size_t bytes = 0;
  bool keep = true;
  const bool listed = inner_.list(folder, [&](std::string_view entry) {
    visit(entry);
    if (!keep) return;
    // Each name is charged one byte more than its length. With a bound of 10, "AB" and "CDEFGH"
    // just fit (3 + 7).
    bytes += entry.size() + 1;
    keep = kept_bytes_ + bytes <= kept_names_;
    if (keep) add(fresh, entry);
  });
  if (!listed || !keep) return listed;
  kept_bytes_ += bytes;
  fresh.identity = inner_.identity(folder);
  // The pointer put in by_identity_ stays good because an unordered_map does not move its elements
  // when it grows, and nothing is erased from kept_. Erasing a folder would have to remove its
  // pointer too.
  Kept& kept = kept_.emplace(folder, std::move(fresh)).first->second;
  if (kept.identity) by_identity_[*kept.identity].push_back(&kept);
  return true;
}

bool KeptListing::list(const std::string& folder, const std::function<void(std::string_view)>& visit) const {
  const auto found = kept_.find(folder);
  if (found == kept_.end()) return list_and_keep(folder, visit);
  for (const auto& [lower_case, group] : found->second.by_lower_case) {
    for (const std::string& name : group) visit(name);
  }
  return true;
}

// The first lookup in a folder matches while listing it, so it costs one pass; later ones go
// straight to the group of the lower-case spelling.
std::optional<std::string> KeptListing::match_entry(const std::string& folder, const std::string& name) const {
  const auto found = kept_.find(folder);
  if (found == kept_.end()) {
    Match match(name);
    if (!list_and_keep(folder, [&match](std::string_view entry) { match.offer(entry); })) return std::nullopt;
    return match.result();
  }
  const auto group = found->second.by_lower_case.find(to_lower(name));
  if (group == found->second.by_lower_case.end()) return std::nullopt;
  // The exact spelling wins; otherwise the first in byte order.
  const std::vector<std::string>& names = group->second;
  if (std::binary_search(names.begin(), names.end(), name)) return name;
  // A group is never empty, since add creates it and puts its first name in at once.
  return names.front();
}

// One folder may be kept under two names, such as "" and ".", and each copy must learn the new
// entry. The bound is not checked here: a kept folder has to stay complete, so later folders just
// find less room.
void KeptListing::created(const platform::EntryPlace& place) {
  const auto folders = by_identity_.find(place.folder);
  if (folders == by_identity_.end()) return;
  for (Kept* kept : folders->second) {
    add(*kept, place.name);
    kept_bytes_ += place.name.size() + 1;
  }
}

std::optional<std::string> match_name(const std::string& name, const std::vector<std::string>& entries) {
  Match found(name);
  for (const std::string& entry : entries) found.offer(entry);
  return found.result();
}

std::string find_spelling(const std::string& path, const std::string& fallback, const Folders& folders) {
  const std::vector<std::string> parts = split(path);
  std::vector<std::string> typed = split(fallback.empty() ? path : fallback);
  // Spellings are paired by position, so a fallback with another number of components is dropped
  // whole.
  if (typed.size() != parts.size()) typed = parts;

  std::string folder;  // what has been found so far; empty for the current folder
  std::string result;
  bool matching = true;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string spelled = typed[i];
    // These components name no entry to be matched, so they are taken as they stand and do not
    // stop the matching.
    if (part.empty() || part == "." || part == "..") {
      spelled = part;
    } else if (matching) {
      const std::optional<std::string> found =
          folders.has_entry(folder, part) ? std::optional<std::string>(part) : folders.match_entry(folder, part);
      if (found) {
        spelled = *found;
      } else {
        matching = false;  // nothing below a missing component can be matched
      }
    }
    if (i == 0) {
      result = spelled;
      // An empty first component means the root. The result stays empty, and the next step adds
      // the "/": "/SONGS" becomes "" and then, say, "/songs".
      folder = spelled.empty() ? "/" : spelled;
    } else {
      result += "/" + spelled;
      folder = result;
    }
  }
  return result;
}

SongNames find_song_names(const std::string& name, const std::string& typed, const std::string& extension,
                          const Folders& folders) {
  const std::string completed = complete_name(name, ".ROL");
  SongNames names;
  names.path = find_spelling(completed, "", folders);
  // The two spellings differ only where nothing is found: for a missing song typed "Tune", the
  // path is "TUNE.ROL" and the shown name "Tune.ROL". The output is derived from the path.
  names.shown = find_spelling(completed, complete_name(typed, ".ROL"), folders);
  names.derived_output = derive_output_name(names.path, extension);
  return names;
}

SongNames standard_input_song_names() { return SongNames{std::string(1, '-'), std::string(1, '-'), "", true}; }

}  // namespace tuneweld
