// The track streams: each track of the song read a chunk at a time over the
// open song file, with its pending event readable in place, the take that
// consumes it and the fills that load its chunks. Each stream also keeps its
// pending event's tick, set again whenever the stream moves, so that the
// scheduler reads one number per stream.
//
// Each counted track (tempo, instrument, volume, pitch) is held as a chunk of
// at most EVENT_CHUNK events and each note track as a chunk of NOTE_CHUNK
// notes, so memory is fixed by the format, not by the length of the song.
// Each stream reads its chunks through its own window, which the song's read
// policy sizes once the song has loaded (read_policy.h); a window of no
// size, as during the load, reads through the file and its block cache.
//
// A chunk that cannot be read (a song cut short after loading) ends its
// stream: the take gives null, the stream is exhausted from then on, and the
// caller's read_failed records that the song was not read whole. A note chunk
// that ends before the track's next note (the file has changed since it was
// loaded) ends the note stream the same way, after the note just taken.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/records.h"
#include "platform/file.h"
#include "platform/read_window.h"

namespace tuneweld {

inline constexpr int16_t EVENT_CHUNK = 12;
inline constexpr int16_t NOTE_CHUNK = 64;

// A track that starts with a count of its events. Consecutive chunks overlap
// by one event: the last slot of a full chunk is only a look-ahead, and the
// next fill reads it again into slot 0.
template <typename Event>
class CountedStream {
 public:
  // Sets the stream at the first of `count` (0 or more) events that start at
  // `position`, with room for the smaller of the count and EVENT_CHUNK, and
  // reads the first chunk: 1, or 0 when it cannot be read whole.
  int16_t start(int16_t count, int64_t position, platform::File& file) {
    count_ = count;
    position_ = position;
    buffer_.resize(static_cast<std::size_t>(std::min<int16_t>(count, EVENT_CHUNK)));
    const int16_t filled = fill(file);
    settle();
    return filled;
  }

  // The next event, readable in place without taking it; null when the
  // stream is exhausted.
  const Event* pending() const { return holds(index_) ? &buffer_[static_cast<std::size_t>(index_)] : nullptr; }

  // Takes the pending event; the pointer stays valid until the next take.
  // Null when its chunk cannot be read: the stream is then exhausted and
  // `read_failed` is set.
  const Event* take(platform::File& file, bool& read_failed) {
    // Slot 11 of a full chunk is the look-ahead; it is handed out as slot 0
    // of the next chunk.
    if (index_ > EVENT_CHUNK - 2 && fill(file) == 0) return end_failed(read_failed);
    // Only a stream whose state is inconsistent with its buffer holds no
    // event here; it ends rather than read outside the buffer.
    if (!holds(index_)) return end_failed(read_failed);
    const Event* event = &buffer_[static_cast<std::size_t>(index_)];
    ++index_;
    --count_;
    pending_time_ = holds(index_) ? buffer_[static_cast<std::size_t>(index_)].time() : int16_t{-1};
    return event;
  }

  // The tick of the pending event, kept as the stream moves; negative when
  // there is none (an event whose own tick is negative is never chosen
  // either).
  int16_t pending_time() const { return pending_time_; }

  platform::ReadWindow& window() { return window_; }
  const platform::ReadWindow& window() const { return window_; }
  int16_t count() const { return count_; }  // events not yet taken
  int16_t index() const { return index_; }  // slot of the next event
  int64_t position() const { return position_; }  // where the next chunk is read
  const std::vector<Event>& buffer() const { return buffer_; }

 private:
  // Reads the next chunk, the smaller of the count and EVENT_CHUNK events,
  // and stops one event short of its end: the last event read is read again
  // as the first of the next chunk. 1, or 0 when it cannot be read whole.
  int16_t fill(platform::File& file);

  // Whether the slot holds an event not yet taken: the stream has one left
  // and the last fill reached the slot (which is never negative).
  bool holds(int16_t index) const {
    return count_ != 0 && static_cast<uint16_t>(index) < static_cast<uint16_t>(filled_);
  }
  void settle() {
    const Event* event = pending();
    pending_time_ = event != nullptr ? event->time() : int16_t{-1};
  }

  const Event* end_failed(bool& read_failed) {
    count_ = 0;
    pending_time_ = -1;
    read_failed = true;
    return nullptr;
  }

  std::vector<Event> buffer_;  // room for the smaller of the track's count and 12
  platform::ReadWindow window_;
  int64_t position_ = 0;       // a file offset: a song may be longer than 2^31 bytes
  int16_t filled_ = 0;         // events the last fill put into the buffer
  int16_t count_ = 0;
  int16_t index_ = 0;
  int16_t pending_time_ = -1;
};

// A note track: a length in ticks and notes without a count, read 64 notes
// at a time. Note chunks do not overlap; the look-ahead for notes is the
// tick where the next note starts together with the next entry.
class NoteStream {
 public:
  // Sets the stream at the first note of a track of `length` ticks whose
  // notes start at `position`, and reads the first chunk: 1, or 0 on a read
  // error.
  int16_t start(int16_t length, int64_t position, platform::File& file) {
    track_length_ = length;
    time_ = 0;
    position_ = position;
    return fill(file);
  }

  // Reads the next chunk. A short read at the end of the file is accepted;
  // only the whole notes it delivered can ever be pending. 1, or 0 on a read
  // error.
  int16_t fill(platform::File& file) {
    const int16_t filled = read_chunk(file);
    settle();
    return filled;
  }

  // The next note of the track, starting at time(); null when the track is
  // exhausted.
  const NoteEvent* pending() const {
    if (failed_ || !(time_ < track_length_)) return nullptr;
    if (index_ < 0 || index_ >= filled_) return nullptr;
    return &buffer_[static_cast<std::size_t>(index_)];
  }

  // Takes the pending note into `taken`, before the next chunk may be read
  // over it, and moves time() past it. False when no note could be given;
  // `taken` then still holds the note when only the chunk after it failed.
  bool take(platform::File& file, NoteEvent& taken, bool& read_failed) {
    const NoteEvent* pending_note = pending();
    if (pending_note == nullptr) return end_failed(read_failed);
    taken = *pending_note;
    time_ = static_cast<int16_t>(time_ + taken.duration());
    ++index_;
    // The next chunk is read after the 64th take.
    if (index_ >= NOTE_CHUNK && fill(file) == 0) return end_failed(read_failed);
    if (!(time_ < track_length_)) {
      settle_none();
    } else if (index_ < filled_) {
      pending_time_ = time_;
      pending_rest_ = buffer_[static_cast<std::size_t>(index_)].note() == 0;
    } else {
      // The load found every note of the track in the file. A chunk that
      // now ends before the track's next note means the file has changed
      // since: the note taken stands, but the track cannot go on.
      (void)end_failed(read_failed);
    }
    return true;
  }

  // time() while a note is pending, kept as the stream moves; negative when
  // none is.
  int16_t pending_time() const { return pending_time_; }
  // True while the pending note is a rest, kept as the stream moves.
  bool pending_rest() const { return pending_rest_; }

  // The pending note, for a caller that already knows one is pending: its
  // voice answered NoteOn, which it does only at a pending_time() that is
  // not negative. This is the scheduler's fast path for every note it
  // starts, so it skips the checks of pending(), which found that note
  // when the stream last moved.
  const NoteEvent& answered() const { return buffer_[static_cast<std::size_t>(index_)]; }

  platform::ReadWindow& window() { return window_; }
  const platform::ReadWindow& window() const { return window_; }
  int16_t time() const { return time_; }  // tick where the pending note starts
  int16_t track_length() const { return track_length_; }
  int16_t index() const { return index_; }
  int16_t filled() const { return filled_; }  // whole notes the last fill delivered
  int64_t position() const { return position_; }  // the byte after the chunk now held
  const NoteEvent& entry(int slot) const { return buffer_[static_cast<std::size_t>(slot)]; }

 private:
  int16_t read_chunk(platform::File& file);

  void settle() {
    const NoteEvent* note = pending();
    pending_time_ = note != nullptr ? time_ : int16_t{-1};
    pending_rest_ = note != nullptr && note->note() == 0;
  }

  void settle_none() {
    pending_time_ = -1;
    pending_rest_ = false;
  }

  bool end_failed(bool& read_failed) {
    failed_ = true;
    read_failed = true;
    settle_none();
    return false;
  }

  std::array<NoteEvent, NOTE_CHUNK> buffer_{};
  platform::ReadWindow window_;
  int64_t position_ = 0;  // a file offset: a song may be longer than 2^31 bytes
  int16_t filled_ = 0;
  int16_t time_ = 0;
  int16_t track_length_ = 0;
  int16_t index_ = 0;
  bool failed_ = false;  // a note fill failed; the stream is over
  int16_t pending_time_ = -1;
  bool pending_rest_ = false;
};

// The four tracks of one voice.
struct VoiceCursor {
  NoteStream notes;
  CountedStream<ValueEvent> volume;
  CountedStream<InstrumentEvent> instrument;
  CountedStream<ValueEvent> pitch;
};

// The song's streams as load_song sets them up: the tempo track, which is
// the song's own, and the tracks of every voice, all read through one file.
struct SongTracks {
  platform::File* file = nullptr;
  CountedStream<ValueEvent> tempo;
  std::array<VoiceCursor, VOICE_COUNT> voices{};
  // A voice is active when its note track length is not 0; none of an
  // inactive voice's tracks takes part in the song.
  std::array<uint8_t, VOICE_COUNT> voice_active{};
};

}  // namespace tuneweld
