// The event encoders: the bytes and the trace label of the tempo and the
// two settings events (the channel events' and the instrument change's
// encoders are inline in the header).
#include "midi/encoders.h"

#include <cstring>

namespace tuneweld {

namespace {

constexpr uint32_t SLOWEST_TEMPO = 0xFFFFFF;  // the largest 24-bit value

}  // namespace

uint32_t tempo_microseconds(float multiplier, float basic_tempo) {
  // Both steps round to single precision, as the song's own arithmetic does.
  const float quarter_notes_per_minute = multiplier * basic_tempo;
  if (!(quarter_notes_per_minute > 0.0f)) return SLOWEST_TEMPO;
  const float microseconds = 60000000.0f / quarter_notes_per_minute;
  if (!(microseconds < 16777216.0f)) return SLOWEST_TEMPO;
  const auto truncated = static_cast<uint32_t>(microseconds);
  return truncated < 1 ? 1 : truncated;
}

void write_mode_event(TrackWriter& writer, uint8_t sound_mode) {
  writer.label("Mode: ");
  // 1 is the eleven-voice mode.
  const uint8_t record[3] = {0x00, SEQ_TYPE_MODE, static_cast<uint8_t>(sound_mode == 0 ? 1 : 0)};
  writer.write_seq_specific(record, 0);
}

void write_pitch_bend_range_event(TrackWriter& writer, int16_t pitch_bend_range) {
  writer.label("Pitch bend range: ");
  const uint8_t record[3] = {0x00, SEQ_TYPE_PITCH_BEND_RANGE,
                             static_cast<uint8_t>(pitch_bend_range & 0xFF)};
  writer.write_seq_specific(record, 0);
}

void write_tempo(TrackWriter& writer, float basic_tempo, const ValueEvent& event, int32_t delta) {
  writer.label("Tempo (%f): ", static_cast<double>(event.value()));
  const uint32_t t = tempo_microseconds(event.value(), basic_tempo);
  const uint8_t bytes[6] = {0xFF, 0x51, 0x03, static_cast<uint8_t>(t >> 16),
                            static_cast<uint8_t>(t >> 8), static_cast<uint8_t>(t)};
  writer.write_event(bytes, delta);
}

}  // namespace tuneweld
