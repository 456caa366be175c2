// Encoding the song's events, and the two settings events, as MIDI bytes.
//
// Voice n is MIDI channel n. Volume travels as channel pressure; what standard
// MIDI cannot carry (instrument data, the synthesizer mode, the pitch-bend
// range) travels in sequencer-specific meta events. Every data byte of a
// channel event is kept within 0..127, so an out-of-range song value can
// never pose as a status byte.
#pragma once

#include <cstdint>
#include <span>

#include "bank/bank.h"
#include "common/records.h"
#include "common/volume.h"
#include "midi/track_writer.h"

namespace tuneweld {

inline constexpr uint8_t SEQ_TYPE_INSTRUMENT = 1;
inline constexpr uint8_t SEQ_TYPE_MODE = 2;
inline constexpr uint8_t SEQ_TYPE_PITCH_BEND_RANGE = 3;

inline constexpr uint8_t NOTE_OFF_STATUS = 0x80;
inline constexpr uint8_t NOTE_ON_STATUS = 0x90;
inline constexpr uint8_t CHANNEL_PRESSURE_STATUS = 0xD0;
inline constexpr uint8_t PITCH_BEND_STATUS = 0xE0;

// The bytes the encoders compute from the song's values.
constexpr uint8_t clamp_data_byte(int32_t value) {  // 0..127
  if (value < 0) return 0;
  if (value > 127) return 127;
  return static_cast<uint8_t>(value);
}
constexpr uint8_t note_byte(int16_t note) { return clamp_data_byte(note); }  // 0..127
constexpr uint8_t channel_status(uint8_t kind, int16_t voice) {
  return static_cast<uint8_t>(kind | (static_cast<uint8_t>(voice) & 0x0F));
}
// A channel event's bytes as one number, the status byte the lowest.
constexpr uint32_t channel_bytes(uint8_t status, uint8_t first, uint8_t second = 0) {
  return uint32_t{status} | uint32_t{first} << 8 | uint32_t{second} << 16;
}
constexpr int32_t pitch_bend_value(float pitch) {  // pitch × 8192, 0..16383
  const double product = static_cast<double>(pitch) * 8192.0;
  if (product != product) return 8192;  // not a number: no bend
  if (product <= 0.0) return 0;
  if (product >= 16383.0) return 16383;
  return static_cast<int32_t>(product);
}
uint32_t tempo_microseconds(float multiplier, float basic_tempo);  // 1..0xFFFFFF

// `sound_mode` is the song header's: 0 for eleven voices.
void write_mode_event(TrackWriter& writer, uint8_t sound_mode);
void write_pitch_bend_range_event(TrackWriter& writer, int16_t pitch_bend_range);

// The channel events are nearly every event of a song: their encoders are
// defined here, so that the conversion loop inlines them and, through them,
// TrackWriter::write_channel_event.
inline void write_note_on(TrackWriter& writer, int16_t voice, const SoundingNote& note, int32_t delta) {
  writer.label(note.velocity != 0 ? "Note on:  " : "Note off: ");
  writer.write_channel_event<3>(channel_bytes(channel_status(NOTE_ON_STATUS, voice), note_byte(note.note),
                                           clamp_data_byte(note.velocity)), delta);
}

inline void write_note_off(TrackWriter& writer, int16_t voice, const SoundingNote& note, int32_t delta) {
  writer.label("Note off: ");
  writer.write_channel_event<3>(channel_bytes(channel_status(NOTE_OFF_STATUS, voice), note_byte(note.note),
                                           clamp_data_byte(note.velocity)), delta);
}

inline void write_volume(TrackWriter& writer, int16_t voice, const ValueEvent& event, int32_t delta) {
  writer.label("Volume: ");
  writer.write_channel_event<2>(channel_bytes(channel_status(CHANNEL_PRESSURE_STATUS, voice), volume_level(event.value())),
                                delta);
}

inline void write_pitch_bend(TrackWriter& writer, int16_t voice, const ValueEvent& event, int32_t delta) {
  writer.label("Pitch bend (%f): ", static_cast<double>(event.value()));
  const int32_t bend = pitch_bend_value(event.value());
  writer.write_channel_event<3>(channel_bytes(channel_status(PITCH_BEND_STATUS, voice), static_cast<uint8_t>(bend & 0x7F),
                                           static_cast<uint8_t>((bend >> 7) & 0x7F)), delta);
}

// `basic_tempo` is the song header's, in quarter notes per minute.
void write_tempo(TrackWriter& writer, float basic_tempo, const ValueEvent& event, int32_t delta);

// False, with nothing written, when the bank does not hold the instrument.
// A large song makes hundreds of thousands of instrument changes, so this
// encoder is defined here for the conversion loop to inline: the parameters
// come in place from the bank (one look-up in its answer table, made when the
// bank is opened) and go to the writer's sequencer-specific event as the
// second part of the record 00 01 voice and the 28 parameters, both of sizes
// known when compiled.
inline bool write_instrument_change(TrackWriter& writer, BankHandle& bank, int16_t voice,
                                    const InstrumentEvent& event, int32_t delta) {
  writer.label("Ins: ");
  const uint8_t* parameters = instrument_parameters(event, bank);
  if (parameters == nullptr) return false;
  const uint8_t head[3] = {0x00, SEQ_TYPE_INSTRUMENT, static_cast<uint8_t>(voice & 0xFF)};
  writer.write_seq_specific(std::span(head), std::span<const uint8_t, InstrumentRecord::PARAMETER_COUNT>(
                                                 parameters, InstrumentRecord::PARAMETER_COUNT),
                            delta);
  return true;
}

}  // namespace tuneweld
