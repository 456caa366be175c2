// Loading a song: the walk through the file's layout that reads the header,
// finds every track and starts its stream at the track's first event.
#pragma once

#include <cstddef>
#include <cstdint>

#include "song/read_policy.h"
#include "song/scheduler.h"
#include "song/song_file.h"
#include "song/streams.h"

namespace tuneweld {

// 1 when the header and every track have been read and their streams set up,
// 0 when the file cannot be read as a song. `tracks` must be fresh;
// afterwards they read through song.handle, which must stay open and in place,
// as the song's read policy decides against `window_memory` (read_policy.h).
int16_t load_tracks(SongFile& song, SongTracks& tracks, std::size_t window_memory = WINDOW_MEMORY);

// Loads the song's tracks and hands them to `scheduler`, which starts the
// song from them; 1 or 0 as load_tracks.
int16_t load_song(SongFile& song, Scheduler& scheduler, std::size_t window_memory = WINDOW_MEMORY);

}  // namespace tuneweld
