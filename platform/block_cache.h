// The read cache of one file: a fixed number of the file's blocks, held so
// that the many small reads of the song's streams, at places all over the
// file, cost few reads of the back end.
//
// WAYS blocks for each of SETS sets: a block goes to the set of its number
// modulo SETS and replaces the set's least recently used block.
// SLOTS blocks in all, whatever the file's size: room for a block of each of
// a song's streams. Larger blocks save reads on a long song, but a long song
// fills the whole cache and a short one does not, so they also widen the gap
// between a long run's memory and a short one's. The blocks are taken from
// the heap at the first read and their bytes are not touched until a block is
// read into them.
//
// The streams read on through the file, so the same memory is made to cost
// fewer reads: a miss on the block after a held one brings in up to
// READ_AHEAD blocks in one read, and a block whose last byte has been copied
// is the first of its set to be replaced once the set has no free slot,
// since its reader has gone on into the next. A reader that has the file to
// itself (the song's load walks through it alone) reads twice as far each
// time, up to LONGEST_RUN blocks, so that its walk costs a few long reads.
// More blocks per read while the streams take turns replace blocks still
// wanted; fewer sets of more ways save reads but lose as much time in the
// longer search of every read. Whether a song's streams read through the
// cache at all, once the song has loaded, is the song's read policy's to
// decide (song/read_policy.h).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/file_backend.h"

namespace platform {

class BlockCache {
 public:
  static constexpr std::size_t BLOCK_SIZE = 1024;
  static constexpr std::size_t SETS = 16;
  static constexpr std::size_t WAYS = 8;
  static constexpr std::size_t SLOTS = SETS * WAYS;
  // The most blocks one read of the back end brings in, for a reader that
  // goes on from one block into the next.
  static constexpr std::size_t READ_AHEAD = 3;
  // The most when one reader has the file to itself.
  static constexpr std::size_t LONGEST_RUN = 16;
  static_assert(READ_AHEAD <= LONGEST_RUN && LONGEST_RUN <= SETS, "the blocks of one read fall in different sets");

  // Copies `count` bytes from offset `at` of the file through the held
  // blocks, reading the missing ones from `backend`: the bytes copied (fewer
  // at the end of the file), or -1 when the back end failed.
  long read(FileBackend& backend, uint8_t* destination, std::size_t count, uint64_t at) {
    // The common case, kept inline: a small read within one held block.
    if (blocks_ && count != 0) {
      const long slot = held_slot(at / BLOCK_SIZE);
      const auto offset = static_cast<std::size_t>(at % BLOCK_SIZE);
      if (slot >= 0 && offset + count <= blocks_->length[static_cast<std::size_t>(slot)]) {
        std::memcpy(destination, block_bytes(slot) + offset, count);
        return static_cast<long>(count);
      }
    }
    return read_through(backend, destination, count, at);
  }

  // Drops every held block: the file has been written since they were read.
  void forget();

 private:
  static constexpr uint64_t NO_BLOCK = ~uint64_t{0};
  struct Blocks {
    std::array<uint64_t, SLOTS> block;     // block number held, NO_BLOCK for none
    std::array<uint32_t, SLOTS> length;    // bytes held: fewer at the end of the file
    std::array<uint64_t, SLOTS> last_use;  // for the choice of the block to replace
    uint64_t clock;
    uint64_t run_end;      // the block after the last ones read from the back end
    std::size_t last_run;  // how many that read brought in
    std::array<uint8_t, SLOTS * BLOCK_SIZE> bytes;
  };

  // Any read: blocks held or read in, one after another.
  long read_through(FileBackend& backend, uint8_t* destination, std::size_t count, uint64_t at);
  // The slot holding block number `block`, marked as just used; -1 when the
  // block is not held.
  long held_slot(uint64_t block) {
    const long slot = find_slot(block);
    if (slot >= 0) blocks_->last_use[static_cast<std::size_t>(slot)] = ++blocks_->clock;
    return slot;
  }
  // The same, leaving the order of use as it is.
  long find_slot(uint64_t block) const {
    const Blocks& blocks = *blocks_;
    const std::size_t first = static_cast<std::size_t>(block % SETS) * WAYS;
    // Every way is compared, so that which of them holds the block is not
    // a test the processor has to foresee.
    uint32_t holding = 0;
    for (std::size_t way = 0; way < WAYS; ++way) {
      holding |= static_cast<uint32_t>(blocks.block[first + way] == block) << way;
    }
    return holding != 0 ? static_cast<long>(first + static_cast<std::size_t>(std::countr_zero(holding))) : -1;
  }
  // The slot holding block number `block`, read in on a miss; -1 when the
  // back end failed.
  long slot_for(FileBackend& backend, uint64_t block);
  const uint8_t* block_bytes(long slot) const {
    return blocks_->bytes.data() + static_cast<std::size_t>(slot) * BLOCK_SIZE;
  }

  std::unique_ptr<Blocks> blocks_;  // made at the first read
};

}  // namespace platform
