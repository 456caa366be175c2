// The MIDI file writer: every byte of the output through one put, the track
// length owned by begin_track and finish_track.
#include "midi/track_writer.h"

#include "common/bytes.h"

namespace tuneweld {

namespace {

constexpr uint8_t META_END_OF_TRACK = 0x2F;
constexpr uint8_t SYSTEM_EXCLUSIVE = 0xF0;

constexpr uint8_t HEADER_CHUNK[14] = {
    'M', 'T', 'h', 'd', 0x00, 0x00, 0x00, 0x06,  // "MThd", 6 bytes of header data
    0x00, 0x00,                                   // format 0
    0x00, 0x01,                                   // one track
    static_cast<uint8_t>(MIDI_DIVISION >> 8), static_cast<uint8_t>(MIDI_DIVISION & 0xFF),
};
// The same for a file of several tracks: format 1, the track count set once
// the tracks are known.
constexpr uint8_t TRACKS_HEADER_CHUNK[14] = {
    'M', 'T', 'h', 'd', 0x00, 0x00, 0x00, 0x06,
    0x00, 0x01,                                   // format 1
    0x00, 0x00,                                   // the track count
    static_cast<uint8_t>(MIDI_DIVISION >> 8), static_cast<uint8_t>(MIDI_DIVISION & 0xFF),
};
constexpr std::size_t TRACK_COUNT_OFFSET = 10;
constexpr uint8_t TRACK_CHUNK_ID[4] = {'M', 'T', 'r', 'k'};
constexpr uint8_t LENGTH_PLACEHOLDER[4] = {0, 0, 0, 0};

// The number of bytes of the variable-length quantity at the start of
// `bytes`: those with bit 7 set, and the one after them.
std::size_t quantity_size(std::span<const uint8_t> bytes) {
  std::size_t size = 0;
  while (size < bytes.size() && (bytes[size] & 0x80) != 0) ++size;
  return size < bytes.size() ? size + 1 : size;
}

}  // namespace

void TrackWriter::trace(std::span<const uint8_t> event, std::size_t delta_size, Shown shown,
                        std::span<const uint8_t> data) {
  const auto print = [&](std::span<const uint8_t> part, const char* format) {
    for (uint8_t byte : part) console_.print(format, byte);
  };
  print(event.first(delta_size), "%2x ");
  const std::span<const uint8_t> after_delta = event.subspan(delta_size);
  switch (shown) {
    case Shown::Bytes:
      print(after_delta, "%x ");
      print(data, "%x ");
      break;
    case Shown::Lengths: {
      const std::span<const uint8_t> length = after_delta.subspan(2);  // after FF and the type
      print(length.first(quantity_size(length)), "%2x ");
      break;
    }
    case Shown::Nothing:
      return;
  }
  console_.print("\n");
}

void TrackWriter::begin_track() {
  EventBytes<capacity_for(sizeof HEADER_CHUNK + sizeof TRACK_CHUNK_ID + sizeof LENGTH_PLACEHOLDER)> framing;
  uint8_t* at = store(framing.after_delta(), std::span(HEADER_CHUNK));
  at = store(at, std::span(TRACK_CHUNK_ID));
  length_field_position_ = output_.position() + (at - framing.after_delta());
  framing.end_at(store(at, std::span(LENGTH_PLACEHOLDER)));
  put(framing, Shown::Nothing);
  // The track's length counts the bytes after its header.
  track_byte_count_ = 0;
}

void TrackWriter::begin_file_of_tracks() {
  EventBytes<capacity_for(sizeof TRACKS_HEADER_CHUNK)> framing;
  track_count_position_ = output_.position() + static_cast<int64_t>(TRACK_COUNT_OFFSET);
  framing.end_at(store(framing.after_delta(), std::span(TRACKS_HEADER_CHUNK)));
  put(framing, Shown::Nothing);
  track_byte_count_ = 0;
}

void TrackWriter::set_track_count(uint16_t count) {
  if (track_count_position_ < 0) return;
  // Like the track length, the count is no track data: straight to the file.
  const uint8_t bytes[2] = {static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count & 0xFF)};
  const int64_t reached = output_.position();
  output_.seek(track_count_position_);
  output_.write(bytes, sizeof bytes);
  output_.seek(reached);
}

void TrackWriter::begin_track_chunk() {
  EventBytes<capacity_for(sizeof TRACK_CHUNK_ID + sizeof LENGTH_PLACEHOLDER)> framing;
  uint8_t* at = store(framing.after_delta(), std::span(TRACK_CHUNK_ID));
  length_field_position_ = output_.position() + (at - framing.after_delta());
  framing.end_at(store(at, std::span(LENGTH_PLACEHOLDER)));
  put(framing, Shown::Nothing);
  track_byte_count_ = 0;
}

void TrackWriter::write_event(std::span<const uint8_t> bytes, int32_t delta) {
  // Events of up to SHORT bytes are put together with their delta; longer
  // ones follow it from where they lie.
  constexpr std::size_t SHORT = 8;
  EventBytes<capacity_for(SHORT)> event(delta);
  if (bytes.size() > SHORT) return put(event, Shown::Bytes, bytes);
  uint8_t* at = event.after_delta();
  for (uint8_t byte : bytes) at = store(at, byte);
  event.end_at(at);
  put(event, Shown::Bytes);
}

void TrackWriter::write_meta_event(uint8_t type, std::span<const uint8_t> data, int32_t delta) {
  EventBytes<capacity_for(2 + VAR_LEN_MAX_BYTES)> event(delta);
  uint8_t* at = store(event.after_delta(), META_EVENT);
  at = store(at, type);
  event.end_at(store_quantity(at, static_cast<int32_t>(data.size())));
  put(event, Shown::Lengths, data);
}

void TrackWriter::write_seq_specific(std::span<const uint8_t> record, int32_t delta) {
  EventBytes<capacity_for(SEQ_START_MAX)> event(delta);
  event.end_at(store_seq_specific_start(event.after_delta(), record.size()));
  put(event, Shown::Lengths, record);
}

void TrackWriter::write_sysex(std::span<const uint8_t> data, int32_t delta) {
  EventBytes<capacity_for(1 + VAR_LEN_MAX_BYTES)> event(delta);
  uint8_t* at = store(event.after_delta(), SYSTEM_EXCLUSIVE);
  event.end_at(store_quantity(at, static_cast<int32_t>(data.size())));
  put(event, Shown::Bytes, data);
}

void TrackWriter::finish_track(int32_t delta) {
  label("End of track \n");
  constexpr uint8_t END_OF_TRACK[3] = {META_EVENT, META_END_OF_TRACK, 0x00};
  EventBytes<capacity_for(sizeof END_OF_TRACK)> end(delta);
  end.end_at(store(end.after_delta(), std::span(END_OF_TRACK)));
  put(end, Shown::Nothing);

  // The length field is not track data: it goes to the file directly, not
  // through put, and the count stays as it is.
  uint8_t length[4];
  write_be_u32(length, static_cast<uint32_t>(track_byte_count_));
  output_.seek(length_field_position_);
  output_.write(length, sizeof length);
  output_.seek_relative(track_byte_count_);
}

}  // namespace tuneweld
