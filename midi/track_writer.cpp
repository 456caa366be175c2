#include "midi/track_writer.h"

#include "common/bytes.h"

namespace tuneweld {

namespace {

void write_bytes(TrackWriter& writer, const uint8_t* bytes, std::size_t count) {
  writer.output_handle->write(bytes, count);
}

constexpr std::size_t VAR_LEN_MAX_BYTES = 5;

// Groups of 7 bits, most significant first; bit 7 marks every byte but the
// last. Gives the number of bytes.
std::size_t encode_var_len(int32_t value, uint8_t* out) {
  uint8_t groups[VAR_LEN_MAX_BYTES];
  std::size_t count = 0;
  uint32_t rest = static_cast<uint32_t>(value);
  do {
    groups[count++] = static_cast<uint8_t>(rest & 0x7F);
    rest >>= 7;
  } while (rest != 0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t group = count - 1 - i;
    out[i] = static_cast<uint8_t>(groups[group] | (group > 0 ? 0x80 : 0x00));
  }
  return count;
}

void print_line_end(TrackWriter& writer) {
  if (writer.verbose) writer.console->print("\n");
}

}  // namespace

int32_t write_header_chunk(TrackWriter& writer) {
  writer.division = MIDI_DIVISION;
  const uint8_t header[14] = {
      'M', 'T', 'h', 'd', 0x00, 0x00, 0x00, 0x06,  // "MThd", 6 bytes of header data
      0x00, 0x00,                                   // format 0
      0x00, 0x01,                                   // one track
      static_cast<uint8_t>(MIDI_DIVISION >> 8), static_cast<uint8_t>(MIDI_DIVISION & 0xFF),
  };
  write_bytes(writer, header, sizeof header);
  return static_cast<int32_t>(sizeof header);
}

void write_track_start(TrackWriter& writer) {
  const uint8_t start[8] = {'M', 'T', 'r', 'k', 0, 0, 0, 0};
  write_bytes(writer, start, sizeof start);
}

void write_var_len(TrackWriter& writer, int32_t value) {
  uint8_t bytes[VAR_LEN_MAX_BYTES];
  const std::size_t count = encode_var_len(value, bytes);
  for (std::size_t i = 0; i < count; ++i) {
    write_bytes(writer, &bytes[i], 1);
    ++writer.track_byte_count;
    if (writer.verbose) writer.console->print("%2x ", bytes[i]);
  }
}

void write_event(TrackWriter& writer, const uint8_t* data, int16_t length, int32_t delta) {
  write_var_len(writer, delta);
  write_bytes(writer, data, static_cast<std::size_t>(length));
  writer.track_byte_count += length;
  if (writer.verbose) {
    for (int16_t i = 0; i < length; ++i) writer.console->print("%x ", data[i]);
  }
  print_line_end(writer);
}

void write_seq_specific(TrackWriter& writer, const uint8_t* data, int16_t length, int32_t delta) {
  write_var_len(writer, delta);
  const uint8_t meta[2] = {0xFF, 0x7F};
  write_bytes(writer, meta, sizeof meta);
  write_var_len(writer, static_cast<int32_t>(length) + 3);
  write_bytes(writer, SEQ_MANUFACTURER_ID, sizeof SEQ_MANUFACTURER_ID);
  write_bytes(writer, data, static_cast<std::size_t>(length));
  writer.track_byte_count += static_cast<int32_t>(length) + 5;
  print_line_end(writer);
}

void write_end_of_track(TrackWriter& writer, int32_t delta) {
  if (writer.verbose) writer.console->print("End of track \n");
  // Written directly: none of its bytes is traced.
  uint8_t bytes[VAR_LEN_MAX_BYTES + 3];
  std::size_t count = encode_var_len(delta, bytes);
  bytes[count++] = 0xFF;
  bytes[count++] = 0x2F;
  bytes[count++] = 0x00;
  write_bytes(writer, bytes, count);
  writer.track_byte_count += static_cast<int32_t>(count);
}

void patch_track_length(TrackWriter& writer) {
  platform::File& file = *writer.output_handle;
  file.seek(writer.length_field_position);
  uint8_t length[4];
  write_be_u32(length, static_cast<uint32_t>(writer.track_byte_count));
  for (uint8_t byte : length) file.write(&byte, 1);
  file.seek_relative(writer.track_byte_count);
}

}  // namespace tuneweld
