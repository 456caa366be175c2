// The event encoders: the bytes and the trace label of the tempo, the
// instrument and the two settings events (the channel events' encoders are
// inline in the header).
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

// A large song makes hundreds of thousands of instrument changes, so this is
// the one encoder kept to the least work: the parameters come in place from
// the bank (one look-up in its answer table, and a search only the first
// time a name is seen) and the event's bytes after the delta, FF 7F 22, the
// manufacturer's 00 00 3F, the record 00 01 voice and the 28 parameters, are
// stored where the writer places them: the first eight as one number, the
// voice, the parameters as fixed-size copies. They are traced as
// write_seq_specific traces them.
bool write_instrument_change(TrackWriter& writer, BankHandle& bank, int16_t voice,
                             const InstrumentEvent& event, int32_t delta) {
  writer.label("Ins: ");
  const uint8_t* parameters = instrument_parameters(event, bank);
  if (parameters == nullptr) return false;
  constexpr std::size_t RECORD_SIZE = 3 + InstrumentRecord::PARAMETER_COUNT;  // 00 01 voice, parameters
  constexpr std::size_t LENGTH = sizeof SEQ_MANUFACTURER_ID + RECORD_SIZE;      // 34, hexadecimal 22
  static_assert(LENGTH < 0x80, "the length takes one byte");
  constexpr uint8_t HEAD[8] = {0xFF, 0x7F, LENGTH, SEQ_MANUFACTURER_ID[0], SEQ_MANUFACTURER_ID[1],
                               SEQ_MANUFACTURER_ID[2], 0x00, SEQ_TYPE_INSTRUMENT};
  const auto voice_byte = static_cast<uint8_t>(voice & 0xFF);
  writer.write_prepared_meta_event<3 + LENGTH>(delta, [&](uint8_t* at) {
    std::memcpy(at, HEAD, sizeof HEAD);
    at[sizeof HEAD] = voice_byte;
    std::memcpy(at + sizeof HEAD + 1, parameters, InstrumentRecord::PARAMETER_COUNT);
  });
  return true;
}

void write_tempo(TrackWriter& writer, float basic_tempo, const ValueEvent& event, int32_t delta) {
  writer.label("Tempo (%f): ", static_cast<double>(event.value()));
  const uint32_t t = tempo_microseconds(event.value(), basic_tempo);
  const uint8_t bytes[6] = {0xFF, 0x51, 0x03, static_cast<uint8_t>(t >> 16),
                            static_cast<uint8_t>(t >> 8), static_cast<uint8_t>(t)};
  writer.write_event(bytes, delta);
}

}  // namespace tuneweld
