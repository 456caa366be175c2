// The MIDI file writer: every byte of the output through one put (or
// write_event's inline form of it), the track length owned by begin_track
// and finish_track.
#include "midi/track_writer.h"

#include "common/bytes.h"

namespace tuneweld {

namespace {

constexpr uint8_t META_EVENT = 0xFF;
constexpr uint8_t META_SEQ_SPECIFIC = 0x7F;
constexpr uint8_t META_END_OF_TRACK = 0x2F;
constexpr uint8_t SYSTEM_EXCLUSIVE = 0xF0;

constexpr uint8_t HEADER_CHUNK[14] = {
    'M', 'T', 'h', 'd', 0x00, 0x00, 0x00, 0x06,  // "MThd", 6 bytes of header data
    0x00, 0x00,                                   // format 0
    0x00, 0x01,                                   // one track
    static_cast<uint8_t>(MIDI_DIVISION >> 8), static_cast<uint8_t>(MIDI_DIVISION & 0xFF),
};
constexpr uint8_t TRACK_CHUNK_ID[4] = {'M', 'T', 'r', 'k'};
constexpr uint8_t LENGTH_PLACEHOLDER[4] = {0, 0, 0, 0};

}  // namespace

// Every event goes through put a few times: kept inline, so that the file's
// own inline write sees the byte count where it is a constant.
[[gnu::always_inline]] inline void TrackWriter::put(std::span<const uint8_t> bytes, Trace trace) {
  output_.write(bytes.data(), bytes.size());
  track_byte_count_ += static_cast<int32_t>(bytes.size());
  if (verbose_ && trace != Trace::Hidden) print_trace(bytes, trace);
}

void TrackWriter::print_trace(std::span<const uint8_t> bytes, Trace trace) {
  for (uint8_t byte : bytes) {
    if (trace == Trace::Quantity) {
      console_.print("%2x ", byte);
    } else {
      console_.print("%x ", byte);
    }
  }
}

[[gnu::always_inline]] inline void TrackWriter::put_var_len(int32_t value, Trace trace) {
  if (value >= 0 && value < 0x80) {  // most deltas: one byte
    const uint8_t byte = static_cast<uint8_t>(value);
    put({&byte, 1}, trace);
    return;
  }
  uint8_t bytes[VAR_LEN_MAX_BYTES];
  put({bytes, encode_var_len(value, bytes)}, trace);
}

void TrackWriter::put_meta_start(uint8_t type, int32_t length, int32_t delta) {
  put_var_len(delta, Trace::Quantity);
  const uint8_t meta[2] = {META_EVENT, type};
  put(meta, Trace::Hidden);
  put_var_len(length, Trace::Quantity);
}

void TrackWriter::end_line() {
  if (verbose_) console_.print("\n");
}

void TrackWriter::begin_track() {
  put(HEADER_CHUNK, Trace::Hidden);
  put(TRACK_CHUNK_ID, Trace::Hidden);
  length_field_position_ = output_.position();
  put(LENGTH_PLACEHOLDER, Trace::Hidden);
  // The track's length counts the bytes after its header.
  track_byte_count_ = 0;
}

void TrackWriter::write_long_event(std::span<const uint8_t> bytes, int32_t delta) {
  put_var_len(delta, Trace::Quantity);
  put(bytes, Trace::Raw);
  end_line();
}

void TrackWriter::trace_event(std::span<const uint8_t> quantity, std::span<const uint8_t> bytes) {
  print_trace(quantity, Trace::Quantity);
  print_trace(bytes, Trace::Raw);
  end_line();
}

void TrackWriter::trace_word(uint64_t word, std::size_t quantity, std::size_t count) {
  uint8_t bytes[8];
  write_le_u64(bytes, word);
  trace_event({bytes, quantity}, {bytes + quantity, count});
}

void TrackWriter::write_meta_event(uint8_t type, std::span<const uint8_t> data, int32_t delta) {
  put_meta_start(type, static_cast<int32_t>(data.size()), delta);
  put(data, Trace::Hidden);
  end_line();
}

void TrackWriter::write_seq_specific(std::span<const uint8_t> record, int32_t delta) {
  put_meta_start(META_SEQ_SPECIFIC,
                 static_cast<int32_t>(sizeof SEQ_MANUFACTURER_ID + record.size()), delta);
  put(SEQ_MANUFACTURER_ID, Trace::Hidden);
  put(record, Trace::Hidden);
  end_line();
}

void TrackWriter::trace_prepared(uint64_t word, std::size_t quantity, uint8_t length) {
  uint8_t bytes[8];
  write_le_u64(bytes, word);
  print_trace({bytes, quantity}, Trace::Quantity);
  print_trace({&length, 1}, Trace::Quantity);
  end_line();
}

void TrackWriter::write_sysex(std::span<const uint8_t> data, int32_t delta) {
  put_var_len(delta, Trace::Quantity);
  const uint8_t start = SYSTEM_EXCLUSIVE;
  put({&start, 1}, Trace::Raw);
  put_var_len(static_cast<int32_t>(data.size()), Trace::Raw);
  put(data, Trace::Raw);
  end_line();
}

void TrackWriter::finish_track(int32_t delta) {
  label("End of track \n");
  put_var_len(delta, Trace::Hidden);
  const uint8_t end_of_track[3] = {META_EVENT, META_END_OF_TRACK, 0x00};
  put(end_of_track, Trace::Hidden);

  // The length field is not track data: it goes to the file directly, not
  // through put, and the count stays as it is.
  uint8_t length[4];
  write_be_u32(length, static_cast<uint32_t>(track_byte_count_));
  output_.seek(length_field_position_);
  output_.write(length, sizeof length);
  output_.seek_relative(track_byte_count_);
}

}  // namespace tuneweld
