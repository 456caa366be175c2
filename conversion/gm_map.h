// The General MIDI map file: the user's own programs for instrument names,
// read before anything else is opened, and consulted before the built-in
// table.
//
// One `NAME PROGRAM` a line, words parted by blanks or tabs. PROGRAM is 1 to
// 128 as General MIDI lists them. NAME matches an instrument name whole,
// letters without regard to case, or, ending in `*`, every name it begins
// (a lone `*` begins every name). An exact name beats every prefix, a longer
// prefix beats a shorter one, and a later line replaces an earlier one with
// the same NAME. A word beginning with `#` starts a comment to the end of the
// line; blank lines are allowed; a line may end in CR LF; a UTF-8 byte-order
// mark at the start of the file is skipped. Any other byte of a NAME is
// compared as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tuneweld {

// A map larger than this is refused: a map of every instrument ever named
// holds far less, and a larger file is not a map.
inline constexpr std::size_t GM_MAP_SIZE_LIMIT = 1024 * 1024;

class GmMap {
 public:
  // Gives `program` (0 to 127, as written to the file) to the instrument
  // name `name`, or with `prefix` to every name `name` begins; replaces what
  // an earlier call gave the same name.
  void set(std::string_view name, bool prefix, uint8_t program);
  // The program (0 to 127) for an instrument name, or none when no line of
  // the map matches it.
  std::optional<uint8_t> program_of(std::string_view instrument_name) const;
  bool empty() const { return exact_.empty() && prefixes_.empty(); }

 private:
  // Keyed by the name with its letters in upper case.
  std::map<std::string, uint8_t, std::less<>> exact_;
  std::map<std::string, uint8_t, std::less<>> prefixes_;
};

enum class GmMapProblem {
  CannotRead,      // the system refused to open or read the file
  NotPlainFile,    // a pipe, a device, a socket or a folder: refused before it is opened
  TooLarge,        // more than GM_MAP_SIZE_LIMIT bytes
  ZeroByte,        // a line holds a zero byte (not a text file)
  NameTooLong,     // NAME has more than 9 bytes, so no instrument name can match it
  StarInsideName,  // `*` elsewhere than at the end of NAME
  NoProgram,       // NAME alone
  BadProgram,      // PROGRAM is not a number from 1 to 128
  ExtraWords,      // more than NAME and PROGRAM before any comment
};

struct GmMapError {
  GmMapProblem problem;
  std::string path;
  int line = 0;          // the line at fault, from 1; 0 for the file's own problems
  int system_error = 0;  // for CannotRead: the system's error number
};

// Reads the map file at `path` into `map`. On an error `map` is left as it was.
// Only a plain file is read: anything else is refused at once, as a song or a
// bank is, so that a pipe without a writer cannot hold up the run.
std::optional<GmMapError> read_gm_map(const std::string& path, GmMap& map);
// The same for the map's text in memory; `path` names it in an error.
std::optional<GmMapError> parse_gm_map(std::string_view text, std::string_view path, GmMap& map);

}  // namespace tuneweld
