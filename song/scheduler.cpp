// The event scheduler: the per-voice choice, the choice over all voices and
// the hand-out of each event.
#include "song/scheduler.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "common/volume.h"

namespace tuneweld {

namespace {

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

// A key above every real one, for the room past the slots and the voices.
constexpr uint32_t NEVER = UINT32_MAX;

// The place of an event in playing order, as one number: the earliest tick
// first, then the lowest kind, then the lowest voice. A negative tick (no
// event, or a time a crafted song made negative) sorts after every real one,
// so such a voice answers End, which is slot 0's kind, with tick -1.
constexpr uint32_t order_key(int16_t tick, EventKind kind, int voice) {
  const uint32_t tick_field = tick < 0 ? NO_TICK : static_cast<uint32_t>(tick);
  return (tick_field << TICK_SHIFT) | (static_cast<uint32_t>(kind) << KIND_SHIFT) | static_cast<uint32_t>(voice);
}

constexpr EventKind kind_of(uint32_t key) { return static_cast<EventKind>((key >> KIND_SHIFT) & FIELD_MASK); }
constexpr int voice_of(uint32_t key) { return static_cast<int>(key & FIELD_MASK); }
constexpr int16_t tick_of(uint32_t key) {
  const uint32_t field = key >> TICK_SHIFT;
  return field >= NO_TICK ? int16_t{-1} : static_cast<int16_t>(field);
}

// GCC would otherwise compare the keys as vectors (see least_of); other
// compilers are left to their own choice.
#if defined(__GNUC__) && !defined(__clang__)
#define SCALAR_ONLY [[gnu::optimize("no-tree-vectorize")]]
#else
#define SCALAR_ONLY
#endif

// The smallest of the keys, compared pairwise so that the comparisons of
// one round do not wait for each other. They are compared in general
// registers, never as vectors: the key query() has just stored would then be
// read back inside a wider load, which cannot take it from the pending store
// and waits until the store is done; that wait was a tenth of the time of a
// long song.
template <std::size_t N>
SCALAR_ONLY uint32_t least_of(const std::array<uint32_t, N>& keys) {
  static_assert(N >= 2 && (N & (N - 1)) == 0, "a power of two");
  if constexpr (N == 2) {
    return keys[0] < keys[1] ? keys[0] : keys[1];
  } else {
    std::array<uint32_t, N / 2> pairs;
    for (std::size_t i = 0; i < N / 2; ++i) pairs[i] = keys[2 * i] < keys[2 * i + 1] ? keys[2 * i] : keys[2 * i + 1];
    return least_of(pairs);
  }
}

}  // namespace

Scheduler::Scheduler() { start(SongTracks{}); }

void Scheduler::start(SongTracks tracks) {
  tracks_ = std::move(tracks);
  note_off_time_.fill(-1);
  current_volume_.fill(0.0f);
  last_time_ = 0;
  read_failed_ = false;
  answers_.fill(NEVER);
  stale_ = (1u << VOICE_COUNT) - 1;
  asked_early_ = 0;
  for (int voice = 0; voice < VOICE_COUNT; ++voice) {
    const auto v = static_cast<std::size_t>(voice);
    candidates_[v].fill(NEVER);
    candidates_[v][static_cast<std::size_t>(EventKind::End)] = order_key(-1, EventKind::End, voice);
    // The tempo track is the song's, not the voice's: it is offered through
    // TEMPO_VOICE whatever that voice holds. None of an inactive voice's own
    // tracks is looked at.
    const VoiceCursor& cursor = tracks_.voices[v];
    volumes_at_start_[v] = cursor.volume.count();
    if (voice == TEMPO_VOICE) set_candidate(voice, EventKind::Tempo, tracks_.tempo.pending_time());
    if (tracks_.voice_active[v] == 0) continue;
    set_candidate(voice, EventKind::Instrument, cursor.instrument.pending_time());
    set_candidate(voice, EventKind::NoteOff, note_off_time_[v]);
    set_candidate(voice, EventKind::Volume, cursor.volume.pending_time());
    set_candidate(voice, EventKind::Pitch, cursor.pitch.pending_time());
    set_candidate(voice, EventKind::NoteOn, cursor.notes.pending_time());
  }
}

// The value event just taken, copied where the next call's asking, which
// may read a new chunk over it, leaves it alone.
const ValueEvent* Scheduler::handed(const ValueEvent* taken) {
  if (taken == nullptr) return nullptr;
  handed_value_ = *taken;
  return &handed_value_;
}

void Scheduler::set_candidate(int voice, EventKind kind, int16_t tick) {
  candidates_[static_cast<std::size_t>(voice)][static_cast<std::size_t>(kind)] = order_key(tick, kind, voice);
}

// query and earliest_event are compiled into next_event, their one caller:
// the calls, once or twice per event, were a thirtieth of a long song's
// scheduling. least_of stays a call: compiled inline it is compared as
// vectors (see least_of) and costs more than the call.
//
// The earliest pending event of one voice: the smallest of its candidates,
// one per kind, ties going to the lower kind; slot 0, End, never holds an
// event and wins when no other does. May take a volume change that a note
// at its tick absorbs, and rests.
[[gnu::always_inline]] inline uint32_t Scheduler::query(int voice, uint32_t& again) {
  const auto v = static_cast<std::size_t>(voice);
  VoiceCursor& cursor = tracks_.voices[v];
  for (;;) {
    uint32_t least = least_of(candidates_[v]);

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
      set_candidate(voice, EventKind::NoteOn, cursor.notes.pending_time());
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
    answers_[static_cast<std::size_t>(voice)] = query(voice, stale_);
  }
  // The voice asked at the end of the last call is asked again at the next.
  stale_ |= std::exchange(asked_early_, 0);
  return least_of(answers_);
}

EventKind Scheduler::next_event(ScheduledEvent& event) {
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
      set_candidate(voice, kind, -1);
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
      set_candidate(voice, EventKind::NoteOff, note_off_time_[v]);
      const bool started = cursor.notes.take(file, taken_note_, read_failed_);
      set_candidate(voice, kind, cursor.notes.pending_time());
      if (started) {
        // The note starts with the velocity of the voice's current volume.
        sounding_[v].note = taken_note_.note();
        sounding_[v].velocity = volume_level(current_volume_[v]);
        event.note = &sounding_[v];
      } else {
        // No note was started, so no note-off may follow for it.
        note_off_time_[v] = -1;
        set_candidate(voice, EventKind::NoteOff, -1);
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
  answers_[v] = query(voice, asked_early_);
  return kind;
}

}  // namespace tuneweld
