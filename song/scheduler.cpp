// The event scheduler: the start of a song; the per-event step is in
// scheduler_step.h.
#include "song/scheduler.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace tuneweld {

using namespace order;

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
    set_candidate(voice, EventKind::End, -1);
    // The tempo track is the song's, not the voice's: it is offered through
    // TEMPO_VOICE whatever that voice holds. None of an inactive voice's own
    // tracks is looked at.
    const VoiceCursor& cursor = tracks_.voices[v];
    volumes_at_start_[v] = cursor.volume.count();
    if (voice == TEMPO_VOICE) set_candidate(voice, EventKind::Tempo, tracks_.tempo.pending_time());
    if (tracks_.voice_active[v] == 0) continue;
    set_candidate(voice, EventKind::Instrument, cursor.instrument.pending_time());
    set_candidate(voice, EventKind::Volume, cursor.volume.pending_time());
    set_candidate(voice, EventKind::Pitch, cursor.pitch.pending_time());
    set_note_candidate(voice, EventKind::NoteOn, cursor.notes.pending_time());
  }
}

}  // namespace tuneweld
