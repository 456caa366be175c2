// The event scheduler: the per-voice choice, the choice over all voices and
// the hand-out of each event.
#include "song/scheduler.h"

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

constexpr std::size_t slot_of(EventKind kind) { return static_cast<std::size_t>(kind); }

// The smallest of the keys, compared pairwise so that the comparisons of
// one round do not wait for each other.
template <std::size_t N>
uint32_t least_of(const std::array<uint32_t, N>& keys) {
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
  for (int v = 0; v < VOICE_COUNT; ++v) {
    candidates_[static_cast<std::size_t>(v)].fill(NEVER);
    for (int slot = 0; slot < SLOT_COUNT; ++slot) offer(v, static_cast<EventKind>(slot));
  }
  answers_.fill(NEVER);
  stale_ = (1u << VOICE_COUNT) - 1;
}

// Sets the voice's candidate of `kind` from its stream (or note_off_time)
// as it stands now.
void Scheduler::offer(int voice, EventKind kind) {
  const auto v = static_cast<std::size_t>(voice);
  const VoiceCursor& cursor = tracks_.voices[v];
  // None of an inactive voice's own tracks is offered. The tempo track is
  // the song's, not the voice's: it is offered through TEMPO_VOICE whatever
  // that voice holds.
  const bool active = tracks_.voice_active[v] != 0;
  int16_t tick = -1;
  switch (kind) {
    case EventKind::End:
      break;
    case EventKind::Instrument:
      if (const InstrumentEvent* e = cursor.instrument.pending(); active && e != nullptr) tick = e->time();
      break;
    case EventKind::NoteOff:
      if (active) tick = note_off_time_[v];
      break;
    case EventKind::Volume:
      if (const ValueEvent* e = cursor.volume.pending(); active && e != nullptr) tick = e->time();
      break;
    case EventKind::Pitch:
      if (const ValueEvent* e = cursor.pitch.pending(); active && e != nullptr) tick = e->time();
      break;
    case EventKind::Tempo:
      if (const ValueEvent* e = tracks_.tempo.pending(); voice == TEMPO_VOICE && e != nullptr) tick = e->time();
      break;
    case EventKind::NoteOn:
      if (active && cursor.notes.pending() != nullptr) tick = cursor.notes.time();
      break;
  }
  candidates_[v][slot_of(kind)] = order_key(tick, kind, voice);
}

// The earliest pending event of one voice: the smallest of its candidates,
// ties going to the lower slot. May take a volume change that a note at its
// tick absorbs, and rests.
void Scheduler::query(int voice) {
  const auto v = static_cast<std::size_t>(voice);
  VoiceCursor& cursor = tracks_.voices[v];
  const std::array<uint32_t, SLOT_ROOM>& candidates = candidates_[v];
  for (;;) {
    uint32_t least = least_of(candidates);

    bool absorbed = false;
    if (kind_of(least) == EventKind::Volume) {
      current_volume_[v] = cursor.volume.pending()->value();
      // A volume change at the tick where the voice's next note starts is not
      // an event of its own: it becomes that note's velocity.
      if (tick_of(least) == tick_of(candidates[slot_of(EventKind::NoteOn)])) {
        (void)cursor.volume.take(*tracks_.file, read_failed_);
        offer(voice, EventKind::Volume);
        least = candidates[slot_of(EventKind::NoteOn)];
        absorbed = true;
      }
    }

    // Rests make no event: step over them and choose again.
    if (kind_of(least) == EventKind::NoteOn && cursor.notes.pending()->note() == 0) {
      (void)cursor.notes.take(*tracks_.file, taken_note_, read_failed_);
      offer(voice, EventKind::NoteOn);
      continue;
    }

    answers_[v] = least;
    // After an absorbed volume change the next query may absorb another.
    if (absorbed) stale_ |= 1u << voice;
    return;
  }
}

// The key of the event that comes next, with the note-end bookkeeping. When
// no voice has an event the smallest key is voice 0's End, with tick -1.
uint32_t Scheduler::earliest_event() {
  for (uint32_t stale = std::exchange(stale_, 0); stale != 0; stale &= stale - 1) {
    query(std::countr_zero(stale));
  }
  const uint32_t first = least_of(answers_);
  const int chosen = voice_of(first);
  const auto c = static_cast<std::size_t>(chosen);

  // The chosen voice's state changes now and when its event is taken.
  stale_ |= 1u << chosen;
  if (kind_of(first) == EventKind::NoteOff) {
    note_off_time_[c] = -1;
    offer(chosen, EventKind::NoteOff);
  } else if (kind_of(first) == EventKind::NoteOn) {
    const NoteEvent* note = tracks_.voices[c].notes.pending();
    note_off_time_[c] = static_cast<int16_t>(tick_of(first) + note->duration());
    offer(chosen, EventKind::NoteOff);
  }
  return first;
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
        offer(voice, EventKind::NoteOff);
      }
      break;
    case EventKind::End:
      break;
  }
  // The stream taken from has a new pending event.
  if (kind != EventKind::NoteOff && kind != EventKind::End) offer(voice, kind);
  return kind;
}

}  // namespace tuneweld
