// One run of the program: the command line, the three files, the conversion
// and the one message of a failed run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/convert_song_gm.h"
#include "driver/failure.h"
#include "driver/song_statistics.h"
#include "midi/gm_map.h"
#include "platform/console.h"

namespace tuneweld {

inline constexpr int EXIT_CONVERTED = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

// Converts the song of a command line whose action is Convert, printing the
// progress (or the trace) on `console`, and counting the song in
// `statistics` when it is given. Nothing when the output is written and in
// place; otherwise the failure that ended the run, nothing printed for it.
// Every file the run opened is closed when it returns. The General MIDI
// rendition takes its programs from `map` first and adds the names it finds
// no program for to `unknown` when it is given.
std::optional<Failure> convert_files(CommandLine line, platform::Console& console,
                                     SongStatistics* statistics = nullptr, const GmMap& map = GmMap(),
                                     UnknownInstruments* unknown = nullptr);

// Runs the program on `arguments` (without the program's own name), printing
// its texts on `console` (standard output) and the warnings and the details
// of failures on `errors` (standard error), and gives the exit status.
int run_program(const std::vector<std::string>& arguments, platform::Console& console,
                platform::Console& errors);

}  // namespace tuneweld
