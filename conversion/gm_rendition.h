// The General MIDI rendition: a file that any General MIDI synthesizer plays
// as the song sounds, with programs chosen by the instruments' names, the
// percussion voices on the percussion channel, and every event at the output
// tick of its song tick, so that rounding never adds up over the song.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/rendition.h"
#include "conversion/song_statistics.h"
#include "midi/gm_encoders.h"
#include "midi/track_writer.h"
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
  // The warnings, each a line without the program's name and line feed.
  std::vector<std::string> warnings() const;
};

// Where a voice of the song plays in the rendition.
struct GmVoice {
  enum class Role : uint8_t {
    Melodic,     // on `channel`, its own notes
    Percussion,  // on the percussion channel, always on `drum_key`
    Left,        // not written: the song's mode leaves the voice out
  };
  Role role = Role::Left;
  uint8_t channel = 0;
  uint8_t drum_key = 0;
};

// The place of `voice` (0 to 10). In the nine-voice mode voices 0 to 8 play
// on channels 0 to 8 and voices 9 and 10 are left out;
// in the eleven-voice mode voices 0 to 5 play on channels 0 to 5 and voices
// 6 to 10 are the percussion voices: bass drum, snare drum, tom-tom, cymbal
// and hi-hat.
GmVoice gm_voice(int voice, uint8_t sound_mode);

// The track name of a song at `song_path`: its file name, without folder,
// up to its first ".".
std::string gm_track_name(std::string_view song_path);

class GmRendition final : public RenditionFacts {
 public:
  static constexpr std::string_view EXTENSION = "MID";

  explicit GmRendition(const RenditionContext& context);

  void begin(const SongTracks& tracks);
  // The opening of one track of a file of several tracks, after its header
  // chunk: the conductor's, which holds the opening events but the channels'
  // set-up; or a voice's, named `name`, with the set-up of the voices in the
  // mask `set_up_voices` (bit n for voice n).
  void begin_conductor(const SongTracks& tracks);
  void begin_voice_track(const SongTracks& tracks, std::string_view name, uint16_t set_up_voices);
  // True when the opening sets up the channel of `voice`.
  bool sets_up(int voice, const SongTracks& tracks) const;
  bool writes_voice(int voice) const { return places_[static_cast<std::size_t>(voice)].role != GmVoice::Role::Left; }
  // The difference of the output ticks of this event's song tick and the
  // last one's.
  int32_t output_delta(const ScheduledEvent&, int16_t tick) {
    const int32_t at = output_tick(tick);
    const int32_t delta = at - event_tick_;
    event_tick_ = at;
    return delta;
  }
  // Writes what the event becomes, the first event at `delta` and any
  // further one at 0; false when it becomes nothing.
  bool write(const ScheduledEvent& event, int32_t delta, SongStatistics& statistics);
  // Ends every note still sounding when the song ends: with its last event
  // or with its longest note track, whichever is later, so a closing rest
  // keeps its time.
  void finish(const Scheduler& scheduler, int32_t delta);

  VoicePlacement placement(int voice) const override;
  StartTempo start_tempo() const override;
  // A General MIDI synthesizer plays every note at the channel's volume.
  bool silent_before_volume() const override { return false; }
  std::optional<GmProgram> program_of(std::string_view instrument_name) const override;
  std::vector<std::string> warnings() const override { return unknown_.warnings(); }

 private:
  // The note a voice has sounding in the file: its key and velocity, so that
  // its note-off matches the note-on written, whatever the song does after.
  struct Sounding {
    int16_t key = -1;  // none
    uint8_t velocity = 0;
  };

  int32_t output_tick(int32_t song_tick) const {
    return static_cast<int32_t>(static_cast<int64_t>(song_tick) * MIDI_DIVISION / settings_.ticks_per_beat);
  }
  // The parts of the opening: GM System On, the song's name and the time
  // signature; the bend range and volume of a voice's channel; the tempo
  // before the song's first tempo event.
  void write_song_opening();
  void set_up(int voice, const SongTracks& tracks);
  void write_opening_tempo(const SongTracks& tracks);
  // Control change 7 to `level` unless the channel has it already.
  bool send_volume(uint8_t channel, uint8_t level, int32_t delta);
  bool note_on(const ScheduledEvent& event, const GmVoice& place, int32_t delta);
  bool note_off(int voice, const GmVoice& place, int32_t delta);
  bool instrument(const GmVoice& place, const InstrumentEvent& event, int32_t delta);

  TrackWriter writer_;
  const RunSettings& settings_;
  const GmMap& map_;
  std::string track_name_;
  UnknownInstruments unknown_;
  std::array<GmVoice, VOICE_COUNT> places_{};
  std::array<Sounding, VOICE_COUNT> sounding_{};
  std::array<uint8_t, 16> channel_volume_{};
  int32_t event_tick_ = 0;  // of the last event handed out
};

}  // namespace tuneweld
