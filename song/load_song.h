// Loading a song: the header, the place of every track in the file, and the
// first chunk of every stream.
#pragma once

#include <cstdint>

#include "platform/file.h"
#include "song/song_file.h"
#include "song/song_reader.h"

namespace tuneweld {

// 1 when the header and every track have been read and set up, 0 when the
// file cannot be read as a song. `reader` must be fresh; afterwards it reads
// through song.handle, which must stay open and in place.
int16_t load_song(SongFile& song, SongReader& reader);

// Chunk fills, for the first chunk while loading and every later one while
// taking events: 1, or 0 when the chunk cannot be read.
int16_t refill_notes(VoiceCursor& cursor, platform::File& file);
int16_t refill_volume(VoiceCursor& cursor, platform::File& file);
int16_t refill_tempo(VoiceCursor& cursor, platform::File& file);
int16_t refill_instruments(VoiceCursor& cursor, platform::File& file);
int16_t refill_pitch(VoiceCursor& cursor, platform::File& file);

// The fill shared by the counted streams.
template <typename Event>
int16_t refill_counted(CountedStream<Event>& stream, platform::File& file);

}  // namespace tuneweld
