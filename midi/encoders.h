// Encoding the song's events, and the two settings events, as MIDI bytes.
//
// Voice n is MIDI channel n. Volume travels as channel pressure; what standard
// MIDI cannot carry (instrument data, the synthesizer mode, the pitch-bend
// range) travels in sequencer-specific meta events. Every data byte of a
// channel event is kept within 0..127, so an out-of-range song value can
// never pose as a status byte.
#pragma once

#include <cstdint>

#include "bank/bank.h"
#include "common/records.h"
#include "midi/track_writer.h"

namespace tuneweld {

inline constexpr uint8_t SEQ_TYPE_INSTRUMENT = 1;
inline constexpr uint8_t SEQ_TYPE_MODE = 2;
inline constexpr uint8_t SEQ_TYPE_PITCH_BEND_RANGE = 3;

// The bytes the encoders compute from the song's values.
uint8_t note_byte(int16_t note);                // 0..127
int32_t pitch_bend_value(float pitch);          // pitch × 8192, 0..16383
uint32_t tempo_microseconds(float multiplier, float basic_tempo);  // 1..0xFFFFFF

// `sound_mode` is the song header's: 0 for eleven voices.
void write_mode_event(TrackWriter& writer, uint8_t sound_mode);
void write_pitch_bend_range_event(TrackWriter& writer, int16_t pitch_bend_range);
// False, with nothing written, when the bank does not hold the instrument.
bool write_instrument_change(TrackWriter& writer, BankHandle& bank, int16_t voice,
                             const InstrumentEvent& event, int32_t delta);
void write_note_on(TrackWriter& writer, int16_t voice, const SoundingNote& note, int32_t delta);
void write_note_off(TrackWriter& writer, int16_t voice, const SoundingNote& note, int32_t delta);
void write_volume(TrackWriter& writer, int16_t voice, const ValueEvent& event, int32_t delta);
void write_pitch_bend(TrackWriter& writer, int16_t voice, const ValueEvent& event, int32_t delta);
// `basic_tempo` is the song header's, in quarter notes per minute.
void write_tempo(TrackWriter& writer, float basic_tempo, const ValueEvent& event, int32_t delta);

}  // namespace tuneweld
