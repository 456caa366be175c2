// The conversion loop: the loaded song, event by event, into the output.
#pragma once

#include <cstdint>

#include "bank/bank.h"
#include "common/run_settings.h"
#include "midi/track_writer.h"
#include "platform/console.h"
#include "song/scheduler.h"
#include "song/song_file.h"

namespace tuneweld {

enum class ConversionResult {
  Converted,
  ReadFailed,   // the song could not be read whole; the output is incomplete
  WriteFailed,  // the output could not be written whole
};

// Loads the open song and copies the header fields the conversion needs into
// `settings`: 0, or -3 when the song cannot be read or cannot be timed (no
// positive ticks per beat).
int16_t load_for_conversion(SongFile& song, Scheduler& scheduler, RunSettings& settings);

// Writes the whole MIDI file through `writer`, whose output is open and
// empty, printing the progress (or the verbose trace) on `console`.
ConversionResult convert_song(const RunSettings& settings, Scheduler& scheduler, BankHandle& bank,
                              TrackWriter& writer, platform::Console& console);

}  // namespace tuneweld
