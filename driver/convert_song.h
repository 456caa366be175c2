// The conversion loop: the loaded song, event by event, into the output.
#pragma once

#include <cstddef>
#include <optional>

#include "bank/bank.h"
#include "common/run_settings.h"
#include "driver/failure.h"
#include "driver/song_statistics.h"
#include "platform/console.h"
#include "platform/file.h"
#include "song/load_song.h"
#include "song/scheduler.h"
#include "song/song_file.h"

namespace tuneweld {

// Loads the open song and copies the header fields the conversion needs into
// `settings`. Nothing when the song can be converted; SongNotLoaded when its
// file is cut short, SongCountNegative when a track gives a negative count,
// SongNotTimed when its ticks per beat are not positive. `window_memory` is
// load_song's.
std::optional<FailureKind> load_for_conversion(SongFile& song, Scheduler& scheduler, RunSettings& settings,
                                               std::size_t window_memory = WINDOW_MEMORY);

// Writes the whole MIDI file into `output`, which is open and empty,
// printing the progress (or the verbose trace) on `console`. `settings` and
// `scheduler` are as a successful load_for_conversion left them. Nothing when
// the song converted whole; SongNotRead when a chunk of the song could not be
// read, and the output is incomplete; OutputNotWritten when the output could
// not be written whole. Every event and every encoder's answer is counted in
// `statistics` when it is given. With `settings.quiet` and without the trace,
// no progress is printed.
std::optional<FailureKind> convert_song(const RunSettings& settings, Scheduler& scheduler, BankHandle& bank,
                                        platform::File& output, platform::Console& console,
                                        SongStatistics* statistics = nullptr);

// The outcome of a conversion that reached the end of its track: SongNotRead
// when a chunk of the song could not be read, OutputNotWritten when the
// output could not be written whole, nothing when it converted.
std::optional<FailureKind> conversion_outcome(const Scheduler& scheduler, const platform::File& output);

}  // namespace tuneweld
