// The event scheduler's class: the event it hands out, the state it keeps
// and the declarations of its members. The per-event step that defines
// next_event is in scheduler_step.h; song/scheduler.h brings in both.
#pragma once

#include <array>
#include <cstdint>

#include "common/records.h"
#include "song/order_key.h"
#include "song/streams.h"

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
  // The voice's current volume, and whether a volume change of the voice has
  // been taken (handed out or folded into a note), as the event is handed
  // out.
  float volume = 0.0f;
  bool volume_changed = false;

  bool has_data() const { return instrument != nullptr || value != nullptr || note != nullptr; }
};

// The voice whose choice the song's tempo track takes part in, and whose
// number its events carry. The tempo track is offered whatever that voice
// holds: when its note track is empty the voice offers its tempo events and
// nothing else.
inline constexpr int TEMPO_VOICE = 0;

// The scheduler owns the song's streams once they are loaded, and with them
// everything a voice's answer depends on; a fresh instance is a song not yet
// loaded, which ends at once.
class Scheduler {
 public:
  Scheduler();

  // Takes over the streams as load_tracks left them. The song starts at
  // tick 0, every voice silent, at volume 0.
  void start(SongTracks tracks);

  // Hands out and consumes the next event. On End, `event` keeps its data
  // and delta and only its kind changes.
  EventKind next_event(ScheduledEvent& event);

  int16_t last_time() const { return last_time_; }  // tick of the last event handed out
  // A chunk could not be read after loading (a file cut short inside a
  // track): the conversion must not be reported as a success.
  bool read_failed() const { return read_failed_; }
  // The streams and each voice's state as the scheduler last asked the
  // voice, which is ahead of the event last handed out for the voice of
  // that event: what a caller needs of a voice at its event, the event
  // carries.
  const SongTracks& tracks() const { return tracks_; }
  int16_t note_off_time(int voice) const { return note_off_time_[static_cast<std::size_t>(voice)]; }
  float current_volume(int voice) const { return current_volume_[static_cast<std::size_t>(voice)]; }
  // Volume changes of the voice taken so far, handed out or folded into a
  // note, as the voice was last asked.
  int32_t volume_changes_taken(int voice) const {
    const auto v = static_cast<std::size_t>(voice);
    return int32_t{volumes_at_start_[v]} - tracks_.voices[v].volume.count();
  }
  // Rests of the voice stepped over so far; they make no event.
  int64_t rests_taken(int voice) const { return rests_taken_[static_cast<std::size_t>(voice)]; }

 private:
  // What the choice over the voices reads is kept, not looked up at every
  // call: each voice's answer as its order key, made again only for the
  // voice whose event was handed out, right after its take, and for the
  // voices in stale_, whose last query absorbed a volume change, since
  // their next query may absorb another. Any other voice's answer depends
  // only on its streams and its note_off_time, which have not changed since.
  // Each candidate of a voice, one per kind, is kept as its order key, made
  // again only when its stream moves or its note-off time changes, in a tree
  // of the lesser keys, so that a query reads the smallest at its root. A
  // voice whose query absorbed a volume change is marked in `again`.
  uint32_t query(int voice, uint32_t& again);
  // The value event just taken, copied where a query that reads a new chunk
  // over it leaves it alone.
  const ValueEvent* handed(const ValueEvent* taken);
  uint32_t earliest_event();
  void set_candidate(int voice, EventKind kind, int16_t tick);
  void set_note_candidate(int voice, EventKind kind, int16_t tick);
  static constexpr std::size_t NOTE_PLACE = static_cast<std::size_t>(EventKind::NoteOn);

  SongTracks tracks_;
  std::array<int16_t, VOICE_COUNT> note_off_time_{};  // -1 while no note sounds
  std::array<float, VOICE_COUNT> current_volume_{};
  std::array<SoundingNote, VOICE_COUNT> sounding_{};
  NoteEvent taken_note_{};
  int16_t last_time_ = 0;
  bool read_failed_ = false;
  // Rests stepped over: they make no event. 64 bits, as a long enough file
  // holds more than 2^31 of them.
  std::array<int64_t, VOICE_COUNT> rests_taken_{};
  // Each voice's answer, in a tree of the lesser keys whose root is the
  // earliest event; the places past the last voice hold NEVER.
  order::LeastTree<16> answers_{};
  // Per voice, the order key of its pending event of each kind, indexed by
  // the kind, but for the note end and the next note start, which share
  // NOTE_PLACE (set_note_candidate); End's is constant, NoteOff's place and
  // the last unused; above every real key for the tracks of an inactive
  // voice, which are never looked at.
  std::array<order::LeastTree<8>, VOICE_COUNT> candidates_{};
  uint32_t stale_ = 0;        // one bit per voice
  uint32_t asked_early_ = 0;  // the same, for the voice asked at the end of the last call
  std::array<int16_t, VOICE_COUNT> volumes_at_start_{};  // each voice's volume count after loading
  ValueEvent handed_value_{};
};

}  // namespace tuneweld
