#include "song/load_song.h"

#include <algorithm>

namespace tuneweld {

template <typename Event>
int16_t refill_counted(CountedStream<Event>& stream, platform::File& file) {
  const int16_t events = std::min<int16_t>(stream.count, EVENT_CHUNK);
  if (events <= 0) {
    stream.filled = 0;
    stream.index = 0;
    return 1;
  }
  if (static_cast<std::size_t>(events) > stream.buffer.size()) return 0;
  const long bytes = static_cast<long>(events) * static_cast<long>(Event::SIZE);
  file.seek(stream.position);
  if (file.read(stream.buffer.data(), static_cast<std::size_t>(bytes)) != bytes) return 0;
  stream.filled = events;
  stream.index = 0;
  // Stop one event short of the chunk's end: the last event read is read
  // again as the first of the next chunk.
  stream.position += static_cast<int32_t>(bytes) - static_cast<int32_t>(Event::SIZE);
  return 1;
}

template int16_t refill_counted(CountedStream<ValueEvent>&, platform::File&);
template int16_t refill_counted(CountedStream<InstrumentEvent>&, platform::File&);

int16_t refill_volume(VoiceCursor& cursor, platform::File& file) {
  return refill_counted(cursor.volume, file);
}
int16_t refill_tempo(VoiceCursor& cursor, platform::File& file) {
  return refill_counted(cursor.tempo, file);
}
int16_t refill_instruments(VoiceCursor& cursor, platform::File& file) {
  return refill_counted(cursor.instrument, file);
}
int16_t refill_pitch(VoiceCursor& cursor, platform::File& file) {
  return refill_counted(cursor.pitch, file);
}

int16_t refill_notes(VoiceCursor& cursor, platform::File& file) {
  constexpr long CHUNK_BYTES = NOTE_CHUNK * static_cast<long>(NoteEvent::SIZE);
  file.seek(cursor.note_position);
  const long got = file.read(cursor.note_buffer.data(), CHUNK_BYTES);
  if (got < 0) return 0;
  // A short read at the end of the file is accepted; only the whole notes it
  // delivered can ever be pending.
  cursor.note_filled = static_cast<int16_t>(got / static_cast<long>(NoteEvent::SIZE));
  cursor.note_position += static_cast<int32_t>(CHUNK_BYTES);
  cursor.note_index = 0;
  return 1;
}

namespace {

// The loader's walk through the file. Every track reader finds the file at
// its own count (or length) field and leaves it at the next track's.
class TrackLayout {
 public:
  TrackLayout(platform::File& file, SongReader& reader) : file_(file), reader_(reader) {}

  int16_t read_tempo_track();
  int16_t skip_tempo_prefix();
  int16_t read_note_track(VoiceCursor& cursor);
  template <typename Event>
  int16_t read_counted_track(CountedStream<Event>& stream);

 private:
  // Reads a 2-byte count or length at the current position. A short read is
  // not an error: the bytes that did not arrive stay zero.
  bool read_field(int16_t& value) {
    uint8_t bytes[2] = {0, 0};
    if (file_.read(bytes, sizeof bytes) < 0) return false;
    value = read_le_i16(bytes);
    return true;
  }

  void skip_to_next_track() {
    running_position_ += TRACK_PREFIX_SIZE;
    file_.seek(running_position_);
  }

  platform::File& file_;
  SongReader& reader_;
  int32_t running_position_ = ROL_HEADER_SIZE;
};

int16_t TrackLayout::read_tempo_track() {
  VoiceCursor& cursor = reader_.voices[0];
  file_.seek(running_position_);
  uint8_t bytes[2];
  if (file_.read(bytes, sizeof bytes) != 2) return 0;
  int16_t count = read_le_i16(bytes);
  running_position_ += 2;
  cursor.tempo.position = running_position_;
  if (count > 0) {
    cursor.tempo.count = count;
    cursor.tempo.buffer.resize(static_cast<std::size_t>(std::min<int16_t>(count, EVENT_CHUNK)));
    if (refill_tempo(cursor, file_) == 0) return 0;
    running_position_ += static_cast<int32_t>(count) * static_cast<int32_t>(ValueEvent::SIZE);
  } else {
    // An empty tempo track still occupies one event slot. A negative count
    // is read as an empty track, as its layout is the same.
    cursor.tempo.count = 0;
    running_position_ += static_cast<int32_t>(ValueEvent::SIZE);
  }
  file_.seek(running_position_);
  return 1;
}

int16_t TrackLayout::skip_tempo_prefix() {
  running_position_ += TRACK_PREFIX_SIZE;
  return file_.seek(running_position_) ? 1 : 0;
}

int16_t TrackLayout::read_note_track(VoiceCursor& cursor) {
  if (!read_field(cursor.note_track_length)) return 0;
  running_position_ += 2;
  cursor.note_time = 0;
  cursor.note_position = running_position_;
  if (refill_notes(cursor, file_) == 0) return 0;

  // The note track has no count: find its end by adding durations until they
  // reach the track length. The walk runs on a scratch copy, so the cursor
  // keeps its first chunk and its file position.
  VoiceCursor scratch = cursor;
  int16_t sum = 0;
  while (sum < cursor.note_track_length) {
    int16_t walked = 0;
    while (sum < cursor.note_track_length && walked < scratch.note_filled) {
      sum = static_cast<int16_t>(sum + scratch.note_buffer[static_cast<std::size_t>(walked)].duration());
      ++walked;
    }
    running_position_ += 4 * static_cast<int32_t>(walked);
    if (sum < cursor.note_track_length) {
      // A chunk cut short by the end of the file holds the last notes there
      // are; a track whose durations have not reached its length by then is
      // broken.
      if (scratch.note_filled < NOTE_CHUNK) return 0;
      if (refill_notes(scratch, file_) == 0) return 0;
    }
  }
  skip_to_next_track();
  return 1;
}

template <typename Event>
int16_t TrackLayout::read_counted_track(CountedStream<Event>& stream) {
  if (!read_field(stream.count)) return 0;
  // A negative count describes no track at all; the song cannot be read.
  if (stream.count < 0) {
    reader_.negative_count_at = running_position_;
    return 0;
  }
  running_position_ += 2;
  stream.position = running_position_;
  stream.buffer.resize(static_cast<std::size_t>(std::min<int16_t>(stream.count, EVENT_CHUNK)));
  if (refill_counted(stream, file_) == 0) return 0;
  running_position_ += static_cast<int32_t>(stream.count) * static_cast<int32_t>(Event::SIZE);
  skip_to_next_track();
  return 1;
}

void mark_active_voices(SongReader& reader) {
  for (int voice = 0; voice < VOICE_COUNT; ++voice) {
    reader.voice_active[voice] = reader.voices[voice].note_track_length != 0 ? 1 : 0;
  }
}

}  // namespace

int16_t load_song(SongFile& song, SongReader& reader) {
  reader.file = &song.handle;
  platform::File& file = song.handle;

  if (file.read(song.header.bytes, sizeof song.header.bytes) != ROL_HEADER_SIZE) return 0;

  TrackLayout layout(file, reader);
  if (layout.read_tempo_track() == 0) return 0;
  if (layout.skip_tempo_prefix() == 0) return 0;

  reader.last_time = 0;
  reader.current_volume.fill(0.0f);
  reader.note_off_time.fill(-1);

  for (VoiceCursor& cursor : reader.voices) {
    if (layout.read_note_track(cursor) == 0) return 0;
    if (layout.read_counted_track(cursor.instrument) == 0) return 0;
    if (layout.read_counted_track(cursor.volume) == 0) return 0;
    if (layout.read_counted_track(cursor.pitch) == 0) return 0;
  }
  mark_active_voices(reader);
  return 1;
}

}  // namespace tuneweld
