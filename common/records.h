// Event kinds and the records of the song's tracks, shared by the song reader,
// the bank lookup and the MIDI encoders.
//
// The track records are read from the song file into the stream buffers byte
// for byte and used in place, so each keeps its exact file layout; fields are
// decoded through accessors, never by casting the bytes to a packed struct.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/bytes.h"
#include "common/name_field.h"

namespace tuneweld {

inline constexpr int VOICE_COUNT = 11;

// The numeric order is also the order in which events of one tick are handed
// out; within one kind, lower voices come first.
enum class EventKind : int16_t {
  End = 0,
  Instrument = 1,
  NoteOff = 2,
  Volume = 3,
  Pitch = 4,
  Tempo = 5,
  NoteOn = 6,
};

// One note of a voice's note track: a note number (0 is a rest) and its length.
struct NoteEvent {
  static constexpr std::size_t SIZE = 4;
  uint8_t bytes[SIZE];

  int16_t note() const { return read_le_i16(bytes); }
  int16_t duration() const { return read_le_i16(bytes + 2); }
};
static_assert(sizeof(NoteEvent) == NoteEvent::SIZE);

// An instrument change: the tick and the instrument's name in a 9-byte field.
struct InstrumentEvent {
  static constexpr std::size_t SIZE = 14;
  static constexpr std::size_t NAME_SIZE = NAME_FIELD_SIZE;
  uint8_t bytes[SIZE];

  int16_t time() const { return read_le_i16(bytes); }
  std::string_view name() const { return bounded_name(name_field()); }
  const uint8_t* name_field() const { return bytes + 2; }
};
static_assert(sizeof(InstrumentEvent) == InstrumentEvent::SIZE);

// A tempo, volume or pitch change: the tick and a single-precision value.
struct ValueEvent {
  static constexpr std::size_t SIZE = 6;
  uint8_t bytes[SIZE];

  int16_t time() const { return read_le_i16(bytes); }
  float value() const { return read_le_f32(bytes + 2); }
};
static_assert(sizeof(ValueEvent) == ValueEvent::SIZE);

// The note most recently started on a voice; its note-off reads the same record.
struct SoundingNote {
  int16_t note = 0;
  int16_t velocity = 0;
};

}  // namespace tuneweld
