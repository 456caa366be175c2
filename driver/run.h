// One run of the program: the command line, the three files, the conversion
// and the report of the run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "conversion/conversion.h"
#include "conversion/gm_map.h"
#include "driver/command_line.h"
#include "driver/failure.h"
#include "driver/file_names.h"
#include "driver/report.h"
#include "platform/console.h"

namespace tuneweld {

// The settings a conversion of `settings` runs with: a summary is the one
// text of its run, with no progress and no trace.
RunSettings conversion_settings(const RunSettings& settings);

// The names of the song of a command line whose action is Convert.
SongNames names_of_song(const CommandLine& line, const Folders& folders);

// Converts the song of a command line whose action is Convert, its names
// `song`, through `conversion` (made with the line's conversion_settings),
// printing the progress (or the trace) on `console`. Nothing when the output
// is written and in place; otherwise the failure that ended the run, nothing
// printed for it. Every file the run opened is closed when it returns; the
// conversion's warnings and summary can be read after.
std::optional<Failure> convert_files(const CommandLine& line, const SongNames& song, platform::Console& console,
                                     SongConversion& conversion);
// The same through a conversion of its own, without a program map.
std::optional<Failure> convert_files(const CommandLine& line, platform::Console& console);

// Runs the program on `arguments` (without the program's own name), printing
// its texts on `console` (standard output) and the warnings and the details
// of failures on `errors` (standard error), and gives the exit status.
int run_program(const std::vector<std::string>& arguments, platform::Console& console,
                platform::Console& errors);

}  // namespace tuneweld
