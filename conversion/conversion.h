// The conversion engine as its callers see it: the command line, the tests
// and the fuzz targets all convert through SongConversion.
//
// A conversion opens its bank, loads its song, runs the song's events
// through the rendition the settings chose into an output file, and keeps
// what the song's end-of-run warnings and summary need. It prints the
// progress and the trace it is asked for, and nothing else: every failure
// is a result, and every warning a line for the caller to print.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_settings.h"
#include "conversion/failure_kind.h"
#include "conversion/gm_map.h"
#include "conversion/picture_canvas.h"
#include "platform/console.h"
#include "platform/file.h"

namespace tuneweld {

struct AudioOutput;  // conversion/audio_synth.h

// The extension (upper case, without ".") of the file `rendition` writes.
std::string_view output_extension(RenditionKind rendition);

class SongConversion {
 public:
  // `settings` as the command line chose them; `map` gives the General MIDI
  // programs first and must outlive the conversion.
  SongConversion(const RunSettings& settings, const GmMap& map);
  ~SongConversion();
  SongConversion(const SongConversion&) = delete;
  SongConversion& operator=(const SongConversion&) = delete;

  // Takes the bank's open file: NotABank when it lacks the bank signature.
  std::optional<FailureKind> open_bank(platform::File file);
  // Takes the song's open file, found at `path`, and loads it: SongNotLoaded
  // when the file is cut short, SongCountNegative when a track gives a
  // negative count, SongNotTimed when its ticks per beat are not positive.
  // `window_memory` is what the song's read windows share, when it is given.
  std::optional<FailureKind> load_song(platform::File file, std::string path,
                                       std::optional<std::size_t> window_memory = std::nullopt);
  // For a song that did not load: the file position of the negative count,
  // and the header's ticks per beat.
  int64_t negative_count_at() const;
  int16_t ticks_per_beat() const;
  // The settings with the song's header fields, once it is loaded.
  const RunSettings& settings() const;

  // Writes the whole output into `output`, open and empty, printing the
  // progress (or the trace) on `console`. A summary may convert without a
  // bank, when none was opened, and then looks up no instrument. Nothing
  // when the song converted whole; SongNotRead when a chunk of the song
  // could not be read, and the output is incomplete; OutputNotWritten when
  // the output could not be written whole.
  // With `audio`, the song is rendered into it as well (alone, into nothing
  // else, when the settings name no output file); when the audio could not
  // be written, OutputNotWritten and `audio` says so.
  std::optional<FailureKind> convert(platform::File& output, platform::Console& console,
                                     AudioOutput* audio = nullptr);

  // With a picture asked for (settings.picture_file): convert draws it into
  // `file`, open and empty, in `format`, through `module` for PNG, which
  // must outlive the conversion. The song is then read twice: once for the
  // picture's layout, once for its notes and the MIDI file.
  void draw_picture(platform::File& file, PictureFormat format, const PictureModule* module);
  // True once convert has completed the picture in its file.
  bool picture_drawn() const;

  // True once a conversion ran to the song's end, whatever its outcome.
  bool converted() const;
  // The song's warnings, each a line without the program's name and
  // without a line feed; for a conversion that ran.
  std::vector<std::string> warnings() const;
  // With settings.info and not settings.json: the song's summary as lines
  // of text, for a conversion that ran.
  const std::string& summary() const;
  // With settings.json: the song's summary as one JSON object without a
  // final line feed, whatever the outcome. It holds what was read (of a song
  // of which nothing was, `file` alone), "complete" true when there is no
  // `error`, and otherwise false with `error`, the failure's detail.
  std::string json_summary(const std::string& file, const std::optional<std::string>& error) const;
  // The song's last tick, as the scheduler handed it out.
  int16_t last_time() const;

  // Closes the bank and the song.
  void close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tuneweld
