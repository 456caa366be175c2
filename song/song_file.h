// The ROL song file as the converter reads it, and the open song.
#pragma once

#include <cstdint>
#include <string>

#include "common/bytes.h"
#include "platform/file.h"

namespace tuneweld {

inline constexpr int32_t ROL_HEADER_SIZE = 201;
// Each voice track is preceded by a field the reader skips unread.
inline constexpr int32_t TRACK_PREFIX_SIZE = 15;

// The 201-byte header; four of its fields are interpreted.
struct SongHeader {
  uint8_t bytes[ROL_HEADER_SIZE];

  int16_t ticks_per_beat() const { return read_le_i16(bytes + 44); }
  int16_t beats_per_measure() const { return read_le_i16(bytes + 46); }
  uint8_t sound_mode() const { return bytes[53]; }
  float basic_tempo() const { return read_le_f32(bytes + 197); }
};
static_assert(sizeof(SongHeader) == ROL_HEADER_SIZE);

// The open song: its path, its file (positioned at the start when loading
// begins) and the header that load_song reads.
struct SongFile {
  std::string path;
  platform::File handle;
  SongHeader header{};
  // The file position of a negative event count that stopped the loading,
  // -1 when none did: every other failed load is a file cut short.
  int64_t negative_count_at = -1;
};

}  // namespace tuneweld
