// The event scheduler's per-event step: the per-voice choice, the choice
// over all voices and the hand-out of each event. It runs once for every
// event of the song, so it is compiled into each conversion loop, its one
// caller there, with the trees that keep the smallest keys, rather than
// called.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "common/volume.h"
#include "song/order_key.h"
#include "song/scheduler_class.h"

namespace tuneweld {

// The value event just taken, copied where the next call's asking, which
// may read a new chunk over it, leaves it alone.
inline const ValueEvent* Scheduler::handed(const ValueEvent* taken) {
  if (taken == nullptr) return nullptr;
  handed_value_ = *taken;
  return &handed_value_;
}

inline void Scheduler::set_candidate(int voice, EventKind kind, int16_t tick) {
  using namespace order;
  candidates_[static_cast<std::size_t>(voice)].set(static_cast<std::size_t>(kind), order_key(tick, kind, voice));
}

// A voice's note end and its next note start share one place among its
// candidates: while a note sounds, the next note starts where it ends (its
// start is the sum of the durations taken, the end the last start plus its
// duration), and the end, the lower kind, comes first at that tick, so the
// start is never the voice's answer before the end has been handed out.
inline void Scheduler::set_note_candidate(int voice, EventKind kind, int16_t tick) {
  using namespace order;
  candidates_[static_cast<std::size_t>(voice)].set(NOTE_PLACE, order_key(tick, kind, voice));
}

// query and earliest_event are compiled into next_event, their one caller,
// which would otherwise call them once or twice for every event.
//
// The earliest pending event of one voice: the least of its candidates,
// one per kind, ties going to the lower kind; slot 0, End, never holds an
// event and wins when no other does. May take a volume change that a note
// at its tick absorbs, and rests.
[[gnu::always_inline]] inline uint32_t Scheduler::query(int voice, uint32_t& again) {
  using namespace order;
  const auto v = static_cast<std::size_t>(voice);
  VoiceCursor& cursor = tracks_.voices[v];
  for (;;) {
    uint32_t least = candidates_[v].least();

    bool absorbed = false;
    if (kind_of(least) == EventKind::Volume) {
      current_volume_[v] = cursor.volume.pending()->value();
      // A volume change at the tick where the voice's next note starts is not
      // an event of its own: it becomes that note's velocity.
      const int16_t note = cursor.notes.pending_time();
      if (cursor.volume.pending_time() == note) {
        (void)cursor.volume.take(*tracks_.file, read_failed_);
        set_candidate(voice, EventKind::Volume, cursor.volume.pending_time());
        least = order_key(note, EventKind::NoteOn, voice);
        absorbed = true;
      }
    }

    // Rests make no event: step over them and choose again. A rest is rare
    // and the kind of the answer is not: asked in this order, the test is
    // one that the processor foresees.
    if (cursor.notes.pending_rest() && kind_of(least) == EventKind::NoteOn) {
      (void)cursor.notes.take(*tracks_.file, taken_note_, read_failed_);
      set_note_candidate(voice, EventKind::NoteOn, cursor.notes.pending_time());
      ++rests_taken_[static_cast<std::size_t>(voice)];
      continue;
    }

    // After an absorbed volume change the next query may absorb another.
    if (absorbed) again |= 1u << voice;
    return least;
  }
}

// The key of the event that comes next. When no voice has an event the
// smallest key is voice 0's End, with tick -1.
[[gnu::always_inline]] inline uint32_t Scheduler::earliest_event() {
  for (uint32_t stale = std::exchange(stale_, 0); stale != 0; stale &= stale - 1) {
    const int voice = std::countr_zero(stale);
    answers_.set(static_cast<std::size_t>(voice), query(voice, stale_));
  }
  // The voice asked at the end of the last call is asked again at the next.
  stale_ |= std::exchange(asked_early_, 0);
  return answers_.least();
}

[[gnu::always_inline]] inline EventKind Scheduler::next_event(ScheduledEvent& event) {
  using namespace order;
  const uint32_t first = earliest_event();
  const int voice = voice_of(first);
  const auto v = static_cast<std::size_t>(voice);
  const EventKind kind = kind_of(first);
  const int16_t tick = tick_of(first);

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
      set_candidate(voice, kind, cursor.instrument.pending_time());
      break;
    case EventKind::NoteOff:
      note_off_time_[v] = -1;
      set_note_candidate(voice, EventKind::NoteOn, cursor.notes.pending_time());
      event.note = &sounding_[v];
      break;
    case EventKind::Volume:
      event.value = handed(cursor.volume.take(file, read_failed_));
      set_candidate(voice, kind, cursor.volume.pending_time());
      break;
    case EventKind::Pitch:
      event.value = handed(cursor.pitch.take(file, read_failed_));
      set_candidate(voice, kind, cursor.pitch.pending_time());
      break;
    case EventKind::Tempo:
      event.value = handed(tracks_.tempo.take(file, read_failed_));
      set_candidate(voice, kind, tracks_.tempo.pending_time());
      break;
    case EventKind::NoteOn: {
      note_off_time_[v] = static_cast<int16_t>(tick + cursor.notes.answered().duration());
      const bool started = cursor.notes.take(file, taken_note_, read_failed_);
      if (started) {
        set_note_candidate(voice, EventKind::NoteOff, note_off_time_[v]);
        // The note starts with the velocity of the voice's current volume.
        sounding_[v].note = taken_note_.note();
        sounding_[v].velocity = volume_level(current_volume_[v]);
        event.note = &sounding_[v];
      } else {
        // No note was started, so no note-off may follow for it.
        note_off_time_[v] = -1;
        set_note_candidate(voice, kind, cursor.notes.pending_time());
      }
      break;
    }
    case EventKind::End:
      break;
  }
  event.volume = current_volume_[v];
  event.volume_changed = cursor.volume.count() != volumes_at_start_[v];
  stale_ &= ~(1u << voice);

  // The voice is asked for its next answer now, while what it changed is at
  // hand, rather than at the start of the next call, which would wait for
  // it to be stored and read back; what the asking shows of the voice goes
  // no further than the scheduler until then, since the event carries the
  // voice's volume as it is handed out. After an absorbed volume change it
  // is asked again at the call after the next, as if asked at the next.
  answers_.set(v, query(voice, asked_early_));
  return kind;
}

}  // namespace tuneweld
