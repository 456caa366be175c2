// Reading the command line into the run's settings.
#pragma once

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
};

struct CommandLine {
  CommandLineAction action = CommandLineAction::Usage;
  RunSettings settings;
  // The output name of "/O" as it was typed, before upper-casing: an output
  // that does not exist yet is created under this spelling.
  std::optional<std::string> output_file_name_as_typed;
};

// `arguments` excludes the program's own name.
CommandLine read_command_line(const std::vector<std::string>& arguments);

// The value of "/R": blanks and tabs skipped, an optional sign, decimal digits
// accumulated in 32 bits, the low 16 bits kept.
int16_t parse_pitch_bend_range(const std::string& text);

void print_usage(platform::Console& console);
void print_help(platform::Console& console);

}  // namespace tuneweld
