// The chunk fills of the track streams.
#include "song/streams.h"

namespace tuneweld {

// Loads a stream's buffer through its window at the stream's own position; counted chunks must
// arrive whole and overlap by one event, while note chunks may end short.
template <typename Event>
int16_t CountedStream<Event>::fill(platform::File& file) {
  const int16_t events = std::min<int16_t>(count_, EVENT_CHUNK);
  if (events <= 0) {
    filled_ = 0;
    index_ = 0;
    return 1;
  }
  if (static_cast<std::size_t>(events) > buffer_.size()) return 0;
  const long bytes = static_cast<long>(events) * static_cast<long>(Event::SIZE);
  if (window_.read(file, buffer_.data(), static_cast<std::size_t>(bytes), position_) != bytes) return 0;
  filled_ = events;
  index_ = 0;
  // With 12 events left this moves on by 11; after 11 takes the count is 1, and the next fill
  // reads just that last event.
  position_ += bytes - static_cast<long>(Event::SIZE);
  return 1;
}

template class CountedStream<ValueEvent>;
template class CountedStream<InstrumentEvent>;

int16_t NoteStream::read_chunk(platform::File& file) {
  constexpr long CHUNK_BYTES = NOTE_CHUNK * static_cast<long>(NoteEvent::SIZE);
  const long got = window_.read(file, buffer_.data(), CHUNK_BYTES, position_);
  if (got < 0) return 0;
  // The division drops a note cut by the file's end: 10 bytes of 4-byte notes give 2.
  filled_ = static_cast<int16_t>(got / static_cast<long>(NoteEvent::SIZE));
  position_ += CHUNK_BYTES;
  index_ = 0;
  return 1;
}

}  // namespace tuneweld
