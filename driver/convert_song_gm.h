// The General MIDI rendition's conversion loop: the loaded song, event by
// event, into a file that any General MIDI synthesizer plays as the song
// sounds, with programs for its instruments and the percussion voices on
// the percussion channel.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_settings.h"
#include "driver/failure.h"
#include "driver/song_statistics.h"
#include "midi/gm_map.h"
#include "platform/console.h"
#include "platform/file.h"
#include "song/scheduler.h"

namespace tuneweld {

// The instrument names that got no program, each once, for the warnings at
// the end of the run. At most LIMIT names are kept; `more` tells that there
// were others.
struct UnknownInstruments {
  static constexpr std::size_t LIMIT = 64;
  std::vector<std::string> names;
  bool more = false;

  void add(std::string_view name);
  // The warnings, each a line without "tuneweld: warning: " and line feed.
  std::vector<std::string> warnings() const;
};

// The track name of a song at `song_path`: its file name, without folder,
// up to its first ".".
std::string gm_track_name(const std::string& song_path);

// Writes the whole General MIDI file into `output`, which is open and empty,
// printing the progress (or the verbose trace) on `console` and counting the
// song in `statistics` as convert_song does. Instrument names of melodic
// voices that neither `map` nor the built-in table knows go to `unknown`.
// The results are convert_song's.
std::optional<FailureKind> convert_song_gm(const RunSettings& settings, Scheduler& scheduler, const GmMap& map,
                                           std::string_view track_name, platform::File& output,
                                           platform::Console& console, UnknownInstruments& unknown,
                                           SongStatistics* statistics = nullptr);

}  // namespace tuneweld
