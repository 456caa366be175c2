// The event scheduler: the per-voice choice, the choice over all voices and
// the hand-out of each event.
#include "song/scheduler.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "common/volume.h"

namespace tuneweld {

namespace {

constexpr int SLOT_COUNT = 7;  // one candidate per kind, End to NoteOn

// The fields of an order key, from the lowest: the voice (4 bits), the kind
// (4 bits), the tick (16 bits).
constexpr int KIND_SHIFT = 4;
constexpr int TICK_SHIFT = 8;
constexpr uint32_t FIELD_MASK = (1u << KIND_SHIFT) - 1;
// The tick field of an event without a tick: above every real tick, which is
// at most 32767.
constexpr uint32_t NO_TICK = 0x8000;
static_assert(VOICE_COUNT <= static_cast<int>(FIELD_MASK) + 1, "a voice number fits its field");
static_assert(static_cast<uint32_t>(EventKind::NoteOn) <= FIELD_MASK, "a kind fits its field");

// The place of an event in playing order, as one number: the earliest tick
// first, then the lowest kind, then the lowest voice. A negative tick (no
// event, or a time a crafted song made negative) sorts after every real one.
constexpr uint32_t order_key(int16_t tick, EventKind kind, int voice) {
  const uint32_t tick_field = tick < 0 ? NO_TICK : static_cast<uint32_t>(tick);
  return (tick_field << TICK_SHIFT) | (static_cast<uint32_t>(kind) << KIND_SHIFT) | static_cast<uint32_t>(voice);
}

constexpr EventKind kind_of(uint32_t key) { return static_cast<EventKind>((key >> KIND_SHIFT) & FIELD_MASK); }
constexpr int voice_of(uint32_t key) { return static_cast<int>(key & FIELD_MASK); }

constexpr int slot_of(EventKind kind) { return static_cast<int>(kind); }

}  // namespace

void Scheduler::start(SongTracks tracks) {
  tracks_ = std::move(tracks);
  note_off_time_.fill(-1);
  current_volume_.fill(0.0f);
  last_time_ = 0;
  read_failed_ = false;
  answers_.fill(Answer{});
}

// Fills in the answer field by field, in place: the caller reads its fields
// at once, and a whole answer built apart and copied over would be read back
// before its stores could be.
void Scheduler::set_answer(Answer& answer, EventKind kind, int16_t tick, int voice, bool stands) {
  answer.kind = kind;
  answer.tick = tick;
  answer.order = order_key(tick, kind, voice);
  answer.known = stands;
}

// The earliest pending event of one voice. May take a volume change that a
// note at its tick absorbs, and rests.
void Scheduler::query(int voice, Answer& answer) {
  const auto v = static_cast<std::size_t>(voice);
  VoiceCursor& cursor = tracks_.voices[v];
  for (;;) {
    if (tracks_.voice_active[v] == 0) {
      // None of an inactive voice's own tracks is looked at. The tempo track
      // is the song's, not the voice's: it is offered through TEMPO_VOICE
      // whatever that voice holds.
      const ValueEvent* tempo = voice == TEMPO_VOICE ? tracks_.tempo.pending() : nullptr;
      if (tempo != nullptr && tempo->time() >= 0) {
        set_answer(answer, EventKind::Tempo, tempo->time(), voice, true);
      } else {
        set_answer(answer, EventKind::NoteOff, -1, voice, true);
      }
      return;
    }

    int16_t slots[SLOT_COUNT] = {-1, -1, -1, -1, -1, -1, -1};
    if (const InstrumentEvent* e = cursor.instrument.pending()) slots[slot_of(EventKind::Instrument)] = e->time();
    slots[slot_of(EventKind::NoteOff)] = note_off_time_[v];
    const ValueEvent* volume = cursor.volume.pending();
    if (volume != nullptr) slots[slot_of(EventKind::Volume)] = volume->time();
    if (const ValueEvent* e = cursor.pitch.pending()) slots[slot_of(EventKind::Pitch)] = e->time();
    if (voice == TEMPO_VOICE) {
      if (const ValueEvent* e = tracks_.tempo.pending()) slots[slot_of(EventKind::Tempo)] = e->time();
    }
    const NoteEvent* note = cursor.notes.pending();
    if (note != nullptr) slots[slot_of(EventKind::NoteOn)] = cursor.notes.time();

    // The smallest key wins: the smallest non-negative tick, ties going to
    // the lower slot. Slot 0, which never holds an event, wins when no slot
    // does.
    uint32_t least = UINT32_MAX;
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
      const uint32_t key = order_key(slots[slot], static_cast<EventKind>(slot), voice);
      least = key < least ? key : least;
    }
    EventKind winner = kind_of(least);

    bool absorbed = false;
    if (winner == EventKind::Volume) {
      current_volume_[v] = volume->value();
      // A volume change at the tick where the voice's next note starts is not
      // an event of its own: it becomes that note's velocity.
      if (slots[slot_of(EventKind::Volume)] == slots[slot_of(EventKind::NoteOn)]) {
        (void)cursor.volume.take(*tracks_.file, read_failed_);
        winner = EventKind::NoteOn;
        absorbed = true;
      }
    }

    // Rests make no event: step over them and choose again.
    if (winner == EventKind::NoteOn && note->note() == 0) {
      (void)cursor.notes.take(*tracks_.file, taken_note_, read_failed_);
      ++rests_taken_[static_cast<std::size_t>(voice)];
      continue;
    }

    // After an absorbed volume change the next query may absorb another.
    set_answer(answer, winner, slots[slot_of(winner)], voice, !absorbed);
    return;
  }
}

// The voice whose event comes next, with the note-end bookkeeping.
int Scheduler::earliest_event() {
  // Every voice is asked, but a voice whose state has not changed since its
  // last query gives the same answer again without looking.
  uint32_t first = UINT32_MAX;
  for (int v = 0; v < VOICE_COUNT; ++v) {
    const uint32_t order = answer(v).order;
    first = order < first ? order : first;
  }
  // When no voice has an event the choice is voice 0, with its tick of -1.
  int chosen = voice_of(first);
  const auto c = static_cast<std::size_t>(chosen);
  if (answers_[c].tick < 0) chosen = 0;

  // The chosen voice's state changes now and when its event is taken.
  forget(chosen);
  const Answer& a = answers_[static_cast<std::size_t>(chosen)];
  if (a.kind == EventKind::NoteOff) {
    note_off_time_[static_cast<std::size_t>(chosen)] = -1;
  } else if (a.kind == EventKind::NoteOn) {
    const NoteEvent* note = tracks_.voices[static_cast<std::size_t>(chosen)].notes.pending();
    note_off_time_[static_cast<std::size_t>(chosen)] = static_cast<int16_t>(a.tick + note->duration());
  }
  return chosen;
}

EventKind Scheduler::next_event(ScheduledEvent& event) {
  const int voice = earliest_event();
  const auto v = static_cast<std::size_t>(voice);
  const EventKind kind = answers_[v].kind;
  const int16_t tick = answers_[v].tick;

  // The end of the song: every voice answers -1. A track out of time order
  // ends the song the same way.
  if (tick < last_time_) {
    event.kind = EventKind::End;
    return EventKind::End;
  }
  if (tick > 0) {
    event.delta = static_cast<int16_t>(tick - last_time_);
    last_time_ = tick;
  } else {
    event.delta = 0;
  }

  event.kind = kind;
  event.voice = static_cast<int16_t>(voice);
  event.instrument = nullptr;
  event.value = nullptr;
  event.note = nullptr;
  VoiceCursor& cursor = tracks_.voices[v];
  platform::File& file = *tracks_.file;
  switch (kind) {
    case EventKind::Instrument:
      event.instrument = cursor.instrument.take(file, read_failed_);
      break;
    case EventKind::NoteOff:
      event.note = &sounding_[v];
      break;
    case EventKind::Volume:
      event.value = cursor.volume.take(file, read_failed_);
      break;
    case EventKind::Pitch:
      event.value = cursor.pitch.take(file, read_failed_);
      break;
    case EventKind::Tempo:
      event.value = tracks_.tempo.take(file, read_failed_);
      break;
    case EventKind::NoteOn:
      if (cursor.notes.take(file, taken_note_, read_failed_)) {
        // The note starts with the velocity of the voice's current volume.
        sounding_[v].note = taken_note_.note();
        sounding_[v].velocity = volume_level(current_volume_[v]);
        event.note = &sounding_[v];
      } else {
        // No note was started, so no note-off may follow for it.
        note_off_time_[v] = -1;
      }
      break;
    case EventKind::End:
      break;
  }
  return kind;
}

}  // namespace tuneweld
