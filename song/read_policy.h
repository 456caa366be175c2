// The read policy of a song: how its streams read the file once the song has
// loaded. It is decided here alone, when the load has found every track; the
// file, its block cache and the streams' windows only carry it out.
//
// The load walks through the file by itself, from the header to the last
// track, through the file's block cache. Afterwards every stream reads the
// file a chunk at a time, each going on from where it last read:
//
// - While the song's tracks together fit `memory` (by default the block
//   cache's own), the streams read through the block cache, which holds each
//   of their bytes from the one read that brought it in. Their windows keep
//   no size, which makes them read through the file.
// - A song whose tracks are longer would have its streams take turns over the
//   cache's blocks, and a slow stream's blocks would be replaced before it had
//   read them, to be read again. Its streams read through windows of their
//   own instead, and the file drops its cache, whose memory the windows
//   share. Each stream's share is in proportion to its track: every track
//   spans the whole song, so each stream then reads its window again about
//   as often as every other, and no stream's bytes are read twice. Each
//   window holds between MIN_WINDOW and MAX_WINDOW bytes.
//
// Tests and fuzz targets give a small `memory` to read short songs through
// windows too.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "common/records.h"
#include "platform/block_cache.h"
#include "platform/file.h"
#include "platform/read_window.h"
#include "song/streams.h"

namespace tuneweld {

inline constexpr std::size_t WINDOW_MEMORY = platform::BlockCache::SLOTS * platform::BlockCache::BLOCK_SIZE;
inline constexpr std::size_t MIN_WINDOW = 512;
inline constexpr std::size_t MAX_WINDOW = 16384;
static_assert(MIN_WINDOW >= NOTE_CHUNK * NoteEvent::SIZE && MIN_WINDOW >= EVENT_CHUNK * InstrumentEvent::SIZE,
              "a window holds a chunk");

class SongReadPolicy {
 public:
  explicit SongReadPolicy(std::size_t memory = WINDOW_MEMORY) : memory_(memory) {}

  // Notes one stream's track as the load finds it: the window the stream
  // reads through and the track's length in bytes.
  void add_track(platform::ReadWindow& window, std::size_t bytes) {
    if (count_ == tracks_.size()) return;
    tracks_[count_++] = {&window, bytes};
    total_ += bytes;
  }

  // Whether the streams read through windows of their own rather than
  // through the file's block cache.
  bool own_windows() const { return total_ > memory_; }
  // The size of the window of a stream whose track is `bytes` long, when
  // the streams have windows of their own.
  std::size_t window_for(std::size_t bytes) const {
    const std::size_t share = static_cast<std::size_t>(uint64_t{memory_} * bytes / total_);
    return std::clamp(share, MIN_WINDOW, MAX_WINDOW);
  }

  // Carries the policy out over the streams noted and their file.
  void carry_out(platform::File& file) const {
    if (!own_windows()) return;
    for (std::size_t i = 0; i < count_; ++i) tracks_[i].window->set_capacity(window_for(tracks_[i].bytes));
    file.drop_cache();
  }

 private:
  struct Track {
    platform::ReadWindow* window = nullptr;
    std::size_t bytes = 0;
  };

  std::size_t memory_;
  // The tempo track and four tracks per voice.
  std::array<Track, 1 + 4 * VOICE_COUNT> tracks_{};
  std::size_t count_ = 0;
  std::size_t total_ = 0;
};

}  // namespace tuneweld
