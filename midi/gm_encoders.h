// The events of the General MIDI rendition: the opening records that set up
// a synthesizer, program changes and channel volume, and where each voice
// of the song plays. Notes, bends and tempo are the MDI encoders' own,
// written on the voice's General MIDI channel.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/records.h"
#include "midi/track_writer.h"

namespace tuneweld {

// The channel (0 to 15) that General MIDI keeps for percussion.
inline constexpr uint8_t GM_PERCUSSION_CHANNEL = 9;
// The velocity of every melodic note: its loudness is the channel volume's.
inline constexpr uint8_t GM_MELODIC_VELOCITY = 100;
// The channel volume after the opening events, and a voice's volume before
// its first change.
inline constexpr uint8_t GM_FULL_VOLUME = 127;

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

// The place of `voice` (0 to 10). In the nine-voice mode (`sound_mode` not
// 0) voices 0 to 8 play on channels 0 to 8 and voices 9 and 10 are left out;
// in the eleven-voice mode voices 0 to 5 play on channels 0 to 5 and voices
// 6 to 10 are the percussion voices: bass drum, snare drum, tom-tom, cymbal
// and hi-hat.
GmVoice gm_voice(int voice, uint8_t sound_mode);

// GM System On, at delta 0.
void write_gm_system_on(TrackWriter& writer);
// The track name, at delta 0.
void write_track_name(TrackWriter& writer, std::string_view name);
// The time signature: `beats_per_measure` (kept to 1..255) quarter notes, at
// delta 0.
void write_time_signature(TrackWriter& writer, int16_t beats_per_measure);
// The pitch-bend sensitivity of `channel` by RPN 0, `pitch_bend_range`
// semitones kept to 0..127, then the null RPN; every event at delta 0.
void write_bend_range(TrackWriter& writer, uint8_t channel, int16_t pitch_bend_range);
// Control change 7 to `level` (0 to 127).
void write_channel_volume(TrackWriter& writer, uint8_t channel, uint8_t level, int32_t delta);
// A program change to `program` (0 to 127).
void write_program_change(TrackWriter& writer, uint8_t channel, uint8_t program, int32_t delta);
// The song's basic tempo, as a tempo event of the multiplier 1.0.
void write_basic_tempo(TrackWriter& writer, float basic_tempo, int32_t delta);

}  // namespace tuneweld
