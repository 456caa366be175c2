// Loading a song: the walk through the file's layout that reads the header,
// finds every track and starts its stream at the track's first event.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/block_cache.h"
#include "song/scheduler.h"
#include "song/song_file.h"
#include "song/streams.h"

namespace tuneweld {

// 1 when the header and every track have been read and their streams set up,
// 0 when the file cannot be read as a song. `tracks` must be fresh;
// afterwards they read through song.handle, which must stay open and in place.
//
// A song whose tracks are longer than `window_memory` (by default the file's
// block cache) then has its streams read through windows of their own, which
// share that memory in proportion to their tracks: every track spans the
// whole song, so each stream then reads its window again about as often as
// every other, and no stream's bytes are read twice. Each window holds
// between MIN_WINDOW and MAX_WINDOW bytes; the file drops its cache. A song
// that fits the cache is read through it, once. Tests and fuzz targets give
// a small `window_memory` to read short songs through windows too.
inline constexpr std::size_t WINDOW_MEMORY = platform::BlockCache::SLOTS * platform::BlockCache::BLOCK_SIZE;
int16_t load_tracks(SongFile& song, SongTracks& tracks, std::size_t window_memory = WINDOW_MEMORY);

inline constexpr std::size_t MIN_WINDOW = 512;
inline constexpr std::size_t MAX_WINDOW = 16384;
static_assert(MIN_WINDOW >= NOTE_CHUNK * NoteEvent::SIZE && MIN_WINDOW >= EVENT_CHUNK * InstrumentEvent::SIZE,
              "a window holds a chunk");

// Loads the song's tracks and hands them to `scheduler`, which starts the
// song from them; 1 or 0 as load_tracks.
int16_t load_song(SongFile& song, Scheduler& scheduler, std::size_t window_memory = WINDOW_MEMORY);

}  // namespace tuneweld
