// The events of the General MIDI rendition: the opening records that set up
// a synthesizer, program changes and channel volume. Notes, bends and tempo are the MDI encoders' own,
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
