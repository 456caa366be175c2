#include "song/scheduler.h"

#include <cstddef>
#include <cstdint>

#include "song/streams.h"

namespace tuneweld {

namespace {

constexpr int SLOT_COUNT = 7;
// A slot's number in the low bits of its choice key; a tick above them, with
// NO_TICK, above every real tick, for a slot without one.
constexpr uint32_t SLOT_BITS = 3;
constexpr uint32_t NO_TICK = 0x10000;
// The order of a voice that has no event: after every other.
constexpr int32_t NO_ANSWER = INT32_MAX;
// The fields of an order, from the lowest: the voice (4 bits), the kind
// (4 bits), the tick.
constexpr int KIND_SHIFT = 4;
constexpr int TICK_SHIFT = 8;
constexpr int32_t VOICE_FIELD_MASK = (1 << KIND_SHIFT) - 1;
static_assert(VOICE_COUNT <= VOICE_FIELD_MASK + 1, "a voice number fits its field");
static_assert(static_cast<int>(EventKind::NoteOn) < (1 << (TICK_SHIFT - KIND_SHIFT)), "a kind fits its field");

int slot_of(EventKind kind) { return static_cast<int>(kind); }

// Keeps a voice's answer with its place in the scheduler's order: the
// earliest tick first, then the lowest kind, then the lowest voice, as one
// number (tick, kind and voice in fields of their own); a voice without an
// event sorts after every other.
void remember_answer(SongReader& reader, std::size_t v, EventKind kind, int16_t tick, bool stands) {
  reader.answer_kind[v] = kind;
  reader.answer_tick[v] = tick;
  reader.answer_order[v] = tick < 0 ? NO_ANSWER
                                    : (static_cast<int32_t>(tick) << TICK_SHIFT) |
                                          (static_cast<int32_t>(kind) << KIND_SHIFT) | static_cast<int32_t>(v);
  reader.answer_known[v] = stands ? 1 : 0;
}

}  // namespace

EventKind voice_next_event(SongReader& reader, int16_t voice, int16_t& tick) {
  const auto v = static_cast<std::size_t>(voice);
  for (;;) {
    if (reader.voice_active[v] == 0) {
      tick = -1;
      remember_answer(reader, v, EventKind::NoteOff, tick, true);
      return EventKind::NoteOff;
    }
    VoiceCursor& cursor = reader.voices[v];
    int16_t slots[SLOT_COUNT] = {-1, -1, -1, -1, -1, -1, -1};

    if (const InstrumentEvent* e = cursor.instrument.pending()) {
      slots[slot_of(EventKind::Instrument)] = e->time();
    }
    slots[slot_of(EventKind::NoteOff)] = reader.note_off_time[v];
    const ValueEvent* volume = cursor.volume.pending();
    if (volume != nullptr) slots[slot_of(EventKind::Volume)] = volume->time();
    if (const ValueEvent* e = cursor.pitch.pending()) slots[slot_of(EventKind::Pitch)] = e->time();
    // Only voice 0 holds tempo events; the other voices' tempo counts are 0.
    if (const ValueEvent* e = cursor.tempo.pending()) slots[slot_of(EventKind::Tempo)] = e->time();
    const NoteEvent* note = cursor.pending_note();
    if (note != nullptr) slots[slot_of(EventKind::NoteOn)] = cursor.note_time;

    // The smallest non-negative tick wins; ties go to the lower slot. Every
    // negative tick (no event, or a time a crafted song made negative) sorts
    // after every real one, so the smallest of (tick, slot) is the winner,
    // and slot 0, which never holds an event, wins when no slot does.
    uint32_t least = UINT32_MAX;
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
      const uint32_t tick_key = slots[slot] < 0 ? NO_TICK : static_cast<uint32_t>(slots[slot]);
      const uint32_t key = (tick_key << SLOT_BITS) | static_cast<uint32_t>(slot);
      least = key < least ? key : least;
    }
    int winner = static_cast<int>(least & ((1u << SLOT_BITS) - 1));

    bool absorbed = false;
    if (winner == slot_of(EventKind::Volume)) {
      reader.current_volume[v] = volume->value();
      // A volume change at the tick where the voice's next note starts is not
      // an event of its own: it becomes that note's velocity.
      if (slots[winner] == slots[slot_of(EventKind::NoteOn)]) {
        take_volume_event(reader, cursor);
        winner = slot_of(EventKind::NoteOn);
        absorbed = true;
      }
    }

    // Rests make no event: step over them and choose again.
    if (winner == slot_of(EventKind::NoteOn) && note->note() == 0) {
      take_note(reader, cursor);
      ++reader.rests_taken[v];
      continue;
    }

    tick = slots[winner];
    remember_answer(reader, v, static_cast<EventKind>(winner), tick, !absorbed);
    return static_cast<EventKind>(winner);
  }
}

EventKind earliest_event(SongReader& reader, int16_t& voice, int16_t& tick) {
  // Every voice is queried, but a voice whose state has not changed since
  // its last query gives the same answer again without looking.
  for (int16_t v = 0; v < VOICE_COUNT; ++v) {
    if (reader.answer_known[static_cast<std::size_t>(v)] == 0) {
      int16_t voice_tick = -1;
      (void)voice_next_event(reader, v, voice_tick);
    }
  }

  // The earliest tick wins; among the voices at that tick the lowest kind,
  // then the lowest voice: the order of the key (tick + 1) × kind over the
  // voices at the earliest tick, since a voice with an event answers a kind
  // of 1 or more. When no voice has an event the choice is voice 0, with its
  // tick of -1.
  // An order carries its voice in its lowest field, so the smallest order
  // names the chosen voice.
  int32_t first = NO_ANSWER;
  for (int v = 0; v < VOICE_COUNT; ++v) {
    const int32_t order = reader.answer_order[static_cast<std::size_t>(v)];
    first = order < first ? order : first;
  }
  const int chosen = first == NO_ANSWER ? 0 : static_cast<int>(first & VOICE_FIELD_MASK);

  voice = static_cast<int16_t>(chosen);
  tick = reader.answer_tick[static_cast<std::size_t>(chosen)];
  const EventKind kind = reader.answer_kind[static_cast<std::size_t>(chosen)];
  // The chosen voice's state changes now and when its event is taken; a
  // tempo event is always taken from voice 0's track.
  reader.answer_known[static_cast<std::size_t>(chosen)] = 0;
  if (kind == EventKind::Tempo) reader.answer_known[0] = 0;
  if (kind == EventKind::NoteOff) {
    reader.note_off_time[static_cast<std::size_t>(chosen)] = -1;
  } else if (kind == EventKind::NoteOn) {
    const NoteEvent* note = reader.voices[static_cast<std::size_t>(chosen)].pending_note();
    reader.note_off_time[static_cast<std::size_t>(chosen)] =
        static_cast<int16_t>(tick + note->duration());
  }
  return kind;
}

EventKind next_event(SongReader& reader, ScheduledEvent& event) {
  int16_t voice = 0;
  int16_t tick = -1;
  const EventKind kind = earliest_event(reader, voice, tick);

  // The end of the song: every voice answers -1. A track out of time order
  // ends the song the same way.
  if (tick < reader.last_time) {
    event.kind = EventKind::End;
    return EventKind::End;
  }
  if (tick > 0) {
    event.delta = static_cast<int16_t>(tick - reader.last_time);
    reader.last_time = tick;
  } else {
    event.delta = 0;
  }

  event.kind = kind;
  event.voice = voice;
  event.instrument = nullptr;
  event.value = nullptr;
  event.note = nullptr;
  VoiceCursor& cursor = reader.voices[static_cast<std::size_t>(voice)];
  switch (kind) {
    case EventKind::Instrument:
      event.instrument = take_instrument_event(reader, cursor);
      break;
    case EventKind::NoteOff:
      event.note = sounding_note(reader, voice);
      break;
    case EventKind::Volume:
      event.value = take_volume_event(reader, cursor);
      break;
    case EventKind::Pitch:
      event.value = take_pitch_event(reader, cursor);
      break;
    case EventKind::Tempo:
      event.value = take_tempo_event(reader);
      break;
    case EventKind::NoteOn:
      if (const NoteEvent* note = take_note(reader, cursor)) {
        event.note = start_note(reader, *note, voice);
      } else {
        // No note was started, so no note-off may follow for it.
        reader.note_off_time[static_cast<std::size_t>(voice)] = -1;
      }
      break;
    case EventKind::End:
      break;
  }
  return kind;
}

}  // namespace tuneweld
