// The MIDI file writer: a Standard MIDI File of format 0 with one track.
//
// Every event is a variable-length delta followed by its bytes; the track's
// bytes are counted as they are written and the count is written back into
// the track header at the end. In verbose mode every delta byte ("%2x ") and
// every raw event byte ("%x ") is printed as it goes to the file.
#pragma once

#include <cstdint>

#include "platform/console.h"
#include "platform/file.h"

namespace tuneweld {

inline constexpr int16_t MIDI_DIVISION = 420;
inline constexpr uint8_t SEQ_MANUFACTURER_ID[3] = {0x00, 0x00, 0x3F};

struct TrackWriter {
  platform::File* output_handle = nullptr;
  int32_t track_byte_count = 0;  // track bytes after the 8-byte track header
  int16_t division = 0;
  int32_t length_field_position = 0;

  bool verbose = false;
  platform::Console* console = nullptr;  // where the verbose trace goes
};

// Writes the 14-byte header chunk and gives its size.
int32_t write_header_chunk(TrackWriter& writer);
// "MTrk" and a zero length, replaced by patch_track_length; not counted.
void write_track_start(TrackWriter& writer);
void write_var_len(TrackWriter& writer, int32_t value);
// The delta, then `length` raw event bytes.
void write_event(TrackWriter& writer, const uint8_t* data, int16_t length, int32_t delta);
// A sequencer-specific meta event: FF 7F, the length, 00 00 3F, the record.
void write_seq_specific(TrackWriter& writer, const uint8_t* data, int16_t length, int32_t delta);
// End of track. `delta` is 0 but where events left out just before it carry
// their time into it.
void write_end_of_track(TrackWriter& writer, int32_t delta = 0);
void patch_track_length(TrackWriter& writer);

}  // namespace tuneweld
