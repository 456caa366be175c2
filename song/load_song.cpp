// Loading a song: the walk through the file's layout.
#include "song/load_song.h"

#include <cstddef>
#include <utility>

#include "song/read_policy.h"

namespace tuneweld {

namespace {

// The loader's walk through the file. Every voice track reader finds the
// file at its own count (or length) field and leaves it at the next track's.
class TrackLayout {
 public:
  TrackLayout(platform::File& file, SongTracks& tracks, int64_t& negative_count_at, SongReadPolicy& reads)
      : file_(file), tracks_(tracks), negative_count_at_(negative_count_at), reads_(reads) {}

  int16_t read_tempo_track();
  int16_t skip_tempo_prefix();
  int16_t read_note_track(NoteStream& notes);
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

  // Starts `stream` at the events after its count field, which the running
  // position is at, and moves the running position past them.
  template <typename Event>
  int16_t start_counted(CountedStream<Event>& stream, int16_t count) {
    running_position_ += 2;
    if (stream.start(count, running_position_, file_) == 0) return 0;
    running_position_ += int64_t{count} * static_cast<int64_t>(Event::SIZE);
    reads_.add_track(stream.window(), static_cast<std::size_t>(count) * Event::SIZE);
    return 1;
  }

  void skip_to_next_track() {
    running_position_ += TRACK_PREFIX_SIZE;
    file_.seek(running_position_);
  }

  platform::File& file_;
  SongTracks& tracks_;
  int64_t& negative_count_at_;
  SongReadPolicy& reads_;
  // Held in 64 bits: a note track has no count, so nothing but the file's
  // size bounds how far the walk through the notes goes.
  int64_t running_position_ = ROL_HEADER_SIZE;
};

int16_t TrackLayout::read_tempo_track() {
  file_.seek(running_position_);
  // Unlike a voice's counts, the tempo count must arrive whole.
  uint8_t bytes[2];
  if (file_.read(bytes, sizeof bytes) != 2) return 0;
  const int16_t count = read_le_i16(bytes);
  if (count > 0) return start_counted(tracks_.tempo, count);
  // An empty tempo track still occupies one event slot. A negative count is
  // read as an empty track, as its layout is the same.
  if (start_counted(tracks_.tempo, int16_t{0}) == 0) return 0;
  running_position_ += static_cast<int64_t>(ValueEvent::SIZE);
  return 1;
}

int16_t TrackLayout::skip_tempo_prefix() {
  running_position_ += TRACK_PREFIX_SIZE;
  return file_.seek(running_position_) ? 1 : 0;
}

int16_t TrackLayout::read_note_track(NoteStream& notes) {
  int16_t length = 0;
  if (!read_field(length)) return 0;
  running_position_ += 2;
  if (notes.start(length, running_position_, file_) == 0) return 0;

  // The note track has no count: find its end by adding durations until they
  // reach the track length. The walk runs on a scratch copy, so the stream
  // keeps its first chunk and its file position.
  const int64_t first_note = running_position_;
  NoteStream scratch = notes;
  int16_t sum = 0;
  while (sum < length) {
    int16_t walked = 0;
    while (sum < length && walked < scratch.filled()) {
      sum = static_cast<int16_t>(sum + scratch.entry(walked).duration());
      ++walked;
    }
    running_position_ += static_cast<int64_t>(NoteEvent::SIZE) * walked;
    if (sum < length) {
      // A chunk cut short by the end of the file holds the last notes there
      // are; a track whose durations have not reached its length by then is
      // broken.
      if (scratch.filled() < NOTE_CHUNK) return 0;
      if (scratch.fill(file_) == 0) return 0;
    }
  }
  reads_.add_track(notes.window(), static_cast<std::size_t>(running_position_ - first_note));
  skip_to_next_track();
  return 1;
}

template <typename Event>
int16_t TrackLayout::read_counted_track(CountedStream<Event>& stream) {
  int16_t count = 0;
  if (!read_field(count)) return 0;
  // A negative count describes no track at all; the song cannot be read.
  if (count < 0) {
    negative_count_at_ = running_position_;
    return 0;
  }
  if (start_counted(stream, count) == 0) return 0;
  skip_to_next_track();
  return 1;
}

}  // namespace

int16_t load_tracks(SongFile& song, SongTracks& tracks, std::size_t window_memory) {
  tracks.file = &song.handle;
  platform::File& file = song.handle;

  if (file.read(song.header.bytes, sizeof song.header.bytes) != ROL_HEADER_SIZE) return 0;

  song.negative_count_at = -1;
  SongReadPolicy reads(window_memory);
  TrackLayout layout(file, tracks, song.negative_count_at, reads);
  if (layout.read_tempo_track() == 0) return 0;
  if (layout.skip_tempo_prefix() == 0) return 0;

  for (VoiceCursor& voice : tracks.voices) {
    if (layout.read_note_track(voice.notes) == 0) return 0;
    if (layout.read_counted_track(voice.instrument) == 0) return 0;
    if (layout.read_counted_track(voice.volume) == 0) return 0;
    if (layout.read_counted_track(voice.pitch) == 0) return 0;
  }
  for (int voice = 0; voice < VOICE_COUNT; ++voice) {
    tracks.voice_active[voice] = tracks.voices[voice].notes.track_length() != 0 ? 1 : 0;
  }
  reads.carry_out(file);
  return 1;
}

int16_t load_song(SongFile& song, Scheduler& scheduler, std::size_t window_memory) {
  SongTracks tracks;
  if (load_tracks(song, tracks, window_memory) == 0) return 0;
  scheduler.start(std::move(tracks));
  return 1;
}

}  // namespace tuneweld
