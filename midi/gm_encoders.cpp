// The General MIDI rendition's own events: the opening records, program
// changes and channel volume, and the voices' channels and drum keys.
#include "midi/gm_encoders.h"

#include <algorithm>

#include "common/bytes.h"
#include "midi/encoders.h"

namespace tuneweld {

namespace {

constexpr uint8_t CONTROL_CHANGE_STATUS = 0xB0;
constexpr uint8_t PROGRAM_CHANGE_STATUS = 0xC0;

constexpr uint8_t CC_DATA_ENTRY = 0x06;
constexpr uint8_t CC_CHANNEL_VOLUME = 0x07;
constexpr uint8_t CC_DATA_ENTRY_FINE = 0x26;
constexpr uint8_t CC_RPN_FINE = 0x64;
constexpr uint8_t CC_RPN_COARSE = 0x65;
constexpr uint8_t RPN_NULL = 0x7F;

constexpr uint8_t META_TRACK_NAME = 0x03;

// Masking the channel keeps it out of the kind's bits: kind 0xB0 on channel 9 gives 0xB9, and
// channel 16 would wrap to 0.
uint8_t status(uint8_t kind, uint8_t channel) { return static_cast<uint8_t>(kind | (channel & 0x0F)); }

void write_control_change(TrackWriter& writer, uint8_t channel, uint8_t controller, uint8_t value,
                          int32_t delta) {
  writer.write_channel_event<3>(channel_bytes(status(CONTROL_CHANGE_STATUS, channel), controller, value), delta);
}

}  // namespace

void write_gm_system_on(TrackWriter& writer) {
  writer.label("GM on: ");
  // write_sysex adds only F0 and the length, so the closing F7 has to be part of the data and is
  // counted in its length of 5.
  const uint8_t data[5] = {0x7E, 0x7F, 0x09, 0x01, 0xF7};
  writer.write_sysex(data, 0);
}

void write_track_name(TrackWriter& writer, std::string_view name) {
  writer.label("Track name: ");
  // The length comes from the view, so the name needs no terminating zero, and an empty name gives
  // an event of length 0.
  writer.write_meta_event(META_TRACK_NAME, {reinterpret_cast<const uint8_t*>(name.data()), name.size()}, 0);
}

void write_time_signature(TrackWriter& writer, int16_t beats_per_measure) {
  writer.label("Time signature: ");
  // The beat is a quarter note (2 as a power of two), with 24 MIDI clocks a
  // click and 8 thirty-seconds a quarter note.
  const auto beats = static_cast<uint8_t>(std::clamp<int16_t>(beats_per_measure, 1, 255));
  // A count of 0 or less is written as 1, and 300 as 255.
  const uint8_t bytes[7] = {0xFF, 0x58, 0x04, beats, 0x02, 0x18, 0x08};
  writer.write_event(bytes, 0);
}

void write_bend_range(TrackWriter& writer, uint8_t channel, int16_t pitch_bend_range) {
  const auto semitones = static_cast<uint8_t>(std::clamp<int16_t>(pitch_bend_range, 0, 127));
  // Order matters: the RPN must be selected before data entry sets its value, and the null RPN
  // comes last so that a later data entry cannot change the range. For 2 semitones on channel 0
  // the events are B0 65 00, B0 64 00, B0 06 02, B0 26 00, B0 65 7F, B0 64 7F.
  const uint8_t events[6][2] = {
      {CC_RPN_COARSE, 0x00}, {CC_RPN_FINE, 0x00},     {CC_DATA_ENTRY, semitones},
      {CC_DATA_ENTRY_FINE, 0x00}, {CC_RPN_COARSE, RPN_NULL}, {CC_RPN_FINE, RPN_NULL},
  };
  for (const auto& event : events) {
    writer.label("Bend range: ");
    write_control_change(writer, channel, event[0], event[1], 0);
  }
}

void write_channel_volume(TrackWriter& writer, uint8_t channel, uint8_t level, int32_t delta) {
  writer.label("Volume: ");
  // The mask keeps bit 7 clear but wraps instead of clamping: 128 would become 0, so callers keep
  // to 0..127.
  write_control_change(writer, channel, CC_CHANNEL_VOLUME, static_cast<uint8_t>(level & 0x7F), delta);
}

void write_program_change(TrackWriter& writer, uint8_t channel, uint8_t program, int32_t delta) {
  writer.label("Program: ");
  writer.write_channel_event<2>(
      channel_bytes(status(PROGRAM_CHANGE_STATUS, channel), static_cast<uint8_t>(program & 0x7F)), delta);
}

void write_basic_tempo(TrackWriter& writer, float basic_tempo, int32_t delta) {
  ValueEvent unchanged{};
  // write_tempo reads only the event's value, stored from byte 2, so the zeroed bytes before it do
  // not matter. With a basic tempo of 120 this gives 500000 microseconds, 07 A1 20.
  write_le_f32(unchanged.bytes + 2, 1.0f);
  write_tempo(writer, basic_tempo, unchanged, delta);
}

}  // namespace tuneweld
