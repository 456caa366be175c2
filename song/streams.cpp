#include "song/streams.h"

#include "common/volume.h"
#include "song/load_song.h"

namespace tuneweld {

namespace {

template <typename Event>
const Event* take_counted(SongReader& reader, CountedStream<Event>& stream) {
  // Slot 11 of a full chunk is the look-ahead; it is handed out as slot 0 of
  // the next chunk.
  if (stream.index > EVENT_CHUNK - 2 && refill_counted(stream, *reader.file) == 0) {
    stream.count = 0;
    reader.read_failed = true;
    return nullptr;
  }
  const Event* event = stream.pending();
  if (event == nullptr) {
    // Only reachable when the stream's state is inconsistent with its
    // buffer; end the stream rather than read outside the buffer.
    stream.count = 0;
    reader.read_failed = true;
    return nullptr;
  }
  ++stream.index;
  --stream.count;
  return event;
}

}  // namespace

const InstrumentEvent* take_instrument_event(SongReader& reader, VoiceCursor& cursor) {
  return take_counted(reader, cursor.instrument);
}

const ValueEvent* take_volume_event(SongReader& reader, VoiceCursor& cursor) {
  return take_counted(reader, cursor.volume);
}

const ValueEvent* take_pitch_event(SongReader& reader, VoiceCursor& cursor) {
  return take_counted(reader, cursor.pitch);
}

const ValueEvent* take_tempo_event(SongReader& reader) {
  return take_counted(reader, reader.voices[0].tempo);
}

const NoteEvent* take_note(SongReader& reader, VoiceCursor& cursor) {
  const NoteEvent* pending = cursor.pending_note();
  if (pending == nullptr) {
    cursor.note_stream_failed = true;
    reader.read_failed = true;
    return nullptr;
  }
  const NoteEvent note = *pending;
  cursor.note_time = static_cast<int16_t>(cursor.note_time + note.duration());
  reader.taken_note = note;
  ++cursor.note_index;
  // Note chunks do not overlap: the next one is loaded after the 64th take.
  if (cursor.note_index >= NOTE_CHUNK && refill_notes(cursor, *reader.file) == 0) {
    cursor.note_stream_failed = true;
    reader.read_failed = true;
    return nullptr;
  }
  // The load found every note of the track in the file. A chunk that now
  // ends before the track's next note means the file has changed since:
  // the note taken stands, but the track cannot go on.
  if (cursor.note_time < cursor.note_track_length && cursor.note_index >= cursor.note_filled) {
    cursor.note_stream_failed = true;
    reader.read_failed = true;
  }
  return &reader.taken_note;
}

const SoundingNote* start_note(SongReader& reader, const NoteEvent& note, int voice) {
  SoundingNote& sounding = reader.sounding[static_cast<std::size_t>(voice)];
  sounding.note = note.note();
  sounding.velocity = volume_level(reader.current_volume[static_cast<std::size_t>(voice)]);
  return &sounding;
}

const SoundingNote* sounding_note(const SongReader& reader, int voice) {
  return &reader.sounding[static_cast<std::size_t>(voice)];
}

}  // namespace tuneweld
