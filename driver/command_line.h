// Reading the command line into the run's settings.
//
// Two kinds of option live side by side. The DOS forms ("/B", "/O", "/P",
// "/R") are upper-cased with the song names and take their value right after
// the letter. The forms that begin with "-" follow getopt_long: they are read
// as typed, take their value in the next argument, after "=" (long forms) or
// attached (short forms), bundle (-vq) and may be abbreviated (--verb).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/run_settings.h"
#include "driver/version.h"
#include "platform/console.h"

namespace tuneweld {

enum class CommandLineAction {
  Convert,          // a file name was given
  Usage,            // nothing after the program's name
  MissingFileName,  // options, but no file name
  Help,
  Version,
  GmPrograms,       // --gm-programs: the built-in General MIDI table
  Invalid,          // an unknown option, or one without its value
};

// A song as named on the command line: upper-cased, and as typed.
struct SongName {
  std::string name;
  std::string typed;
};

struct CommandLine {
  CommandLineAction action = CommandLineAction::Usage;
  RunSettings settings;
  // The output name as it was typed, before upper-casing: an output that
  // does not exist yet is created under this spelling.
  std::optional<std::string> output_file_name_as_typed;
  // The bank name as typed, to tell the user which bank was looked for.
  std::optional<std::string> bank_file_name_as_typed;
  // Every song named, in order; settings.file_name is the last of them.
  std::vector<SongName> songs;
  // Lines for standard error about forms that are read as written but were
  // probably meant otherwise, each without its "tuneweld: warning: " prefix.
  std::vector<std::string> warnings;
  // Those of them about DOS options that look like paths, again: they are
  // told even when the line names no song.
  std::vector<std::string> path_readings;
  // For Invalid: the line that says what is wrong, without "tuneweld: ".
  std::string error;
};

// Whether an argument that begins with "/" and holds another "/" names an
// existing song, the way the song names are matched to files.
using SongCheck = std::function<bool(const SongName&)>;

// `arguments` excludes the program's own name. Without `names_a_song`, every
// argument that begins with "/" is a DOS option.
CommandLine read_command_line(const std::vector<std::string>& arguments, const SongCheck& names_a_song = nullptr);

// The song "-": standard input.
inline constexpr const char* STANDARD_INPUT_SONG = "-";

// The value of "/R": blanks and tabs skipped, an optional sign, decimal digits
// accumulated in 32 bits, the low 16 bits kept.
int16_t parse_pitch_bend_range(const std::string& text);

void print_usage(platform::Console& console);
void print_help(platform::Console& console);

}  // namespace tuneweld
