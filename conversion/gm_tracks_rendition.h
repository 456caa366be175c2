// The General MIDI rendition as a file of one track per voice (format 1), for
// a program that edits a song voice by voice. Its first track is the
// conductor's: the song's opening events and every tempo event. Then comes
// one track for each voice that writes an event, in voice order, named after
// the voice and its first instrument (or its drum), with the set-up of its
// channel and its own events. The events and their ticks are those of the
// General MIDI file of one track (GmRendition), split among the tracks.
//
// The song is run once for each track, the output staying at a fixed size in
// memory: the first run writes the conductor's track while a General MIDI
// rendition of the whole song, into a file that keeps nothing, finds the
// voices that write events and gives the warnings and the summary's facts;
// each later run (next_track) writes the track of one of those voices. The
// General MIDI rendition keeps its state apart for each voice (the note
// sounding, the volume of a melodic voice's own channel), so a run that
// writes one voice's events writes them as the whole song does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_settings.h"
#include "conversion/gm_rendition.h"
#include "conversion/rendition.h"
#include "conversion/song_statistics.h"
#include "midi/track_writer.h"
#include "platform/file.h"
#include "song/scheduler.h"

namespace tuneweld {

// The name of voice `voice`'s track: "Voice N: " and its drum when it plays
// one, else its first instrument's name; "Voice N" for a voice with neither.
std::string gm_voice_track_name(int voice, const VoicePlacement& place, std::string_view first_instrument);

class GmTracksRendition final : public FactsOfHeld {
 public:
  static constexpr std::string_view EXTENSION = GmRendition::EXTENSION;

  explicit GmTracksRendition(const RenditionContext& context);

  void begin(const SongTracks& tracks);
  bool writes_voice(int voice) const { return whole_.writes_voice(voice); }
  int32_t output_delta(const ScheduledEvent& event, int16_t tick) {
    if (voice_ < 0) (void)whole_.output_delta(event, tick);
    return track_->output_delta(event, tick);
  }
  // Writes the event when it belongs to the track of this run; false when
  // it does not, or becomes nothing.
  bool write(const ScheduledEvent& event, int32_t delta, SongStatistics& statistics);
  // Closes the track of this run at the song's end.
  void finish(const Scheduler& scheduler, int32_t delta);
  // Moves on to the next track, which a run of the song from its start
  // writes; false when every track is written.
  bool next_track();

 private:
  // The voices whose channel is set up in `voice`'s track: on each channel,
  // the set-up goes with the first voice on it that writes an event.
  uint16_t set_ups_of(int voice, const SongTracks& tracks) const;

  RenditionContext context_;
  // The whole song's rendition writes into `discarded_` without a trace.
  RunSettings untraced_;
  platform::File discarded_;
  GmRendition whole_;
  TrackWriter file_;                  // the header chunk
  std::optional<GmRendition> track_;  // the track of this run
  int voice_ = -1;                    // the voice of this run's track; -1 for the conductor's
  uint16_t writing_voices_ = 0;       // bit n for voice n, once the first run has found them
};

}  // namespace tuneweld
