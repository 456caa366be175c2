// The reading state of the song: one cursor per voice over its five streams,
// the per-voice tables of the scheduler, and the file the streams read from.
//
// Each counted track (tempo, instrument, volume, pitch) is held as a chunk of
// at most EVENT_CHUNK events and each note track as a chunk of NOTE_CHUNK
// notes, so memory is fixed by the format, not by the length of the song.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/records.h"
#include "platform/file.h"

namespace tuneweld {

inline constexpr int16_t EVENT_CHUNK = 12;
inline constexpr int16_t NOTE_CHUNK = 64;

// A track that starts with a count of its events, read a chunk at a time.
// Consecutive chunks overlap by one event: the last slot of a full chunk is
// only a look-ahead, and the next fill reads it again into slot 0.
template <typename Event>
struct CountedStream {
  std::vector<Event> buffer;  // room for the smaller of the track's count and 12
  int16_t filled = 0;         // events the last fill put into the buffer
  int32_t position = 0;       // where the next chunk is read
  int16_t count = 0;          // events not yet taken
  int16_t index = 0;          // slot of the next event

  // The next event, readable in place without taking it; null when the
  // stream is exhausted.
  const Event* pending() const {
    return (count != 0 && index >= 0 && index < filled) ? &buffer[static_cast<std::size_t>(index)]
                                                        : nullptr;
  }
};

struct VoiceCursor {
  std::array<NoteEvent, NOTE_CHUNK> note_buffer{};
  int16_t note_filled = 0;       // whole notes the last note fill delivered
  int32_t note_position = 0;     // the byte after the note chunk now held
  int16_t note_time = 0;         // tick at which the note at note_index starts
  int16_t note_track_length = 0;
  int16_t note_index = 0;
  bool note_stream_failed = false;  // a note fill failed; the stream is over

  CountedStream<ValueEvent> volume;
  CountedStream<ValueEvent> tempo;  // only voice 0's tempo track has events
  CountedStream<InstrumentEvent> instrument;
  CountedStream<ValueEvent> pitch;

  // The next note of the track, or null when the track is exhausted.
  const NoteEvent* pending_note() const {
    if (note_stream_failed || !(note_time < note_track_length)) return nullptr;
    if (note_index < 0 || note_index >= note_filled) return nullptr;
    return &note_buffer[static_cast<std::size_t>(note_index)];
  }
};

// Everything the song reader and its scheduler keep between calls; a fresh
// instance is a song not yet loaded.
struct SongReader {
  platform::File* file = nullptr;  // the open song, shared by every stream

  std::array<VoiceCursor, VOICE_COUNT> voices{};
  std::array<uint8_t, VOICE_COUNT> voice_active{};
  std::array<int16_t, VOICE_COUNT> note_off_time{};
  std::array<float, VOICE_COUNT> current_volume{};
  std::array<SoundingNote, VOICE_COUNT> sounding{};
  NoteEvent taken_note{};
  int16_t last_time = 0;

  // Each voice's answer to its last query, kept while it stands. A voice's
  // answer depends on its own state alone, and that changes only when the
  // scheduler hands out one of its events, or when the query itself folds a
  // volume change into a note (the next query may fold another). The
  // scheduler clears answer_known for a voice in both cases; code that
  // changes a voice's state by other means must clear it too.
  std::array<EventKind, VOICE_COUNT> answer_kind{};
  std::array<int16_t, VOICE_COUNT> answer_tick{};
  std::array<int32_t, VOICE_COUNT> answer_order{};  // see remember_answer
  std::array<uint8_t, VOICE_COUNT> answer_known{};

  // Set when a chunk could not be read after loading (a file cut short
  // inside a track): the conversion must not be reported as a success.
  bool read_failed = false;

  // Rests stepped over by the scheduler, per voice: they make no event.
  std::array<int32_t, VOICE_COUNT> rests_taken{};

  // The file position of a negative event count that stopped the loading,
  // -1 when none did: every other failed load is a file cut short.
  int32_t negative_count_at = -1;
};

}  // namespace tuneweld
