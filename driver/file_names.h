// Completing the names of the command line and finding them on a file system
// that tells upper from lower case.
//
// Names arrive upper-cased. Each component of a path is matched to the
// directory's entries: an exact match wins, otherwise the first entry, in byte
// order, that matches without regard to case. Completion looks only at the
// last component, so a "." in a folder name never counts as an extension.
#pragma once

#include <string>

namespace tuneweld {

// `name` with `extension` (such as ".ROL") appended when its last component
// holds no ".".
std::string complete_name(const std::string& name, const std::string& extension);

// The path as it is spelled on disk. Components with no match keep the
// spelling of `fallback` (the same path as the user typed it, component for
// component) or, when `fallback` is empty, that of `path`.
std::string find_on_disk(const std::string& path, const std::string& fallback = "");

// The output beside the song: everything after the first "." of the song's
// file name replaced by "mdi" or "MDI", following the case of its extension.
std::string derive_output_name(const std::string& song_path);

// The folder that holds `path` ("." for a bare name).
std::string folder_of(const std::string& path);

// True when `path` names an existing folder.
bool is_folder(const std::string& path);

// True when both paths name one existing file.
bool same_file(const std::string& a, const std::string& b);

}  // namespace tuneweld
