// The event scheduler: merges the streams of all eleven voices into one
// sequence in playing order, derives note ends from durations, skips rests
// and folds a volume change into the velocity of a note starting at its tick.
#pragma once

#include <cstdint>

#include "common/records.h"
#include "song/song_reader.h"

namespace tuneweld {

// One event handed out by next_event. Which data pointer is set follows from
// the kind; all are null when the event's record could not be read. They stay
// valid until the next call of next_event.
struct ScheduledEvent {
  EventKind kind = EventKind::End;
  int16_t voice = 0;
  int16_t delta = 0;  // song ticks since the previous event
  const InstrumentEvent* instrument = nullptr;  // Instrument
  const ValueEvent* value = nullptr;            // Volume, Pitch, Tempo
  const SoundingNote* note = nullptr;           // NoteOn, NoteOff

  bool has_data() const { return instrument != nullptr || value != nullptr || note != nullptr; }
};

// The earliest pending event of one voice, and its tick (-1 for none). May
// take a volume change that a note at its tick absorbs, and rests.
EventKind voice_next_event(SongReader& reader, int16_t voice, int16_t& tick);

// The next event over all voices, with the note-end bookkeeping.
EventKind earliest_event(SongReader& reader, int16_t& voice, int16_t& tick);

// Hands out and consumes the next event. On End, `event` keeps its data and
// delta and only its kind changes.
EventKind next_event(SongReader& reader, ScheduledEvent& event);

}  // namespace tuneweld
