#include "platform/block_cache.h"

#include <algorithm>

namespace platform {

void BlockCache::forget() {
  if (blocks_) blocks_->block.fill(NO_BLOCK);
}

long BlockCache::slot_for(FileBackend& backend, uint64_t block) {
  if (const long held = held_slot(block); held >= 0) return held;

  // A miss just after a held block is a reader going on through the file:
  // the blocks after this one come in with it, in one read, up to the next
  // one held. When the miss is where the last read ended, nobody else has
  // missed since: one reader has the file to itself (the song's load) and
  // each read goes twice as far as the one before. Consecutive blocks belong
  // to different sets, so each replaces the least recently used block of
  // its own set.
  Blocks& blocks = *blocks_;
  std::size_t longest = 1;
  if (block == blocks.run_end) {
    longest = std::min(std::max(READ_AHEAD, 2 * blocks.last_run), LONGEST_RUN);
  } else if (block > 0 && find_slot(block - 1) >= 0) {
    longest = READ_AHEAD;
  }
  std::size_t run = 1;
  while (run < longest && find_slot(block + run) < 0) ++run;
  std::array<std::size_t, LONGEST_RUN> victims{};
  std::array<iovec, LONGEST_RUN> pieces{};
  for (std::size_t i = 0; i < run; ++i) {
    const std::size_t first = static_cast<std::size_t>((block + i) % SETS) * WAYS;
    std::size_t victim = first;
    for (std::size_t slot = first + 1; slot < first + WAYS; ++slot) {
      if (blocks.last_use[slot] < blocks.last_use[victim]) victim = slot;
    }
    victims[i] = victim;
    pieces[i] = {blocks.bytes.data() + victim * BLOCK_SIZE, BLOCK_SIZE};
  }
  long n = backend.read_at(pieces.data(), static_cast<int>(run), static_cast<int64_t>(block * BLOCK_SIZE));
  if (n < 0 && run > 1) {
    // Whatever the longer read left in the slots is dropped, and the block
    // asked for is read alone, as it would have been without the others.
    for (std::size_t i = 1; i < run; ++i) {
      blocks.block[victims[i]] = NO_BLOCK;
      blocks.last_use[victims[i]] = 0;
    }
    run = 1;
    n = backend.read_at(blocks.bytes.data() + victims[0] * BLOCK_SIZE, BLOCK_SIZE,
                        static_cast<int64_t>(block * BLOCK_SIZE));
  }
  blocks.run_end = block + run;
  blocks.last_run = run;
  if (n < 0) {
    blocks.block[victims[0]] = NO_BLOCK;
    blocks.last_use[victims[0]] = 0;
    return -1;
  }
  // The block asked for is held even when empty (at or past the end of the
  // file); a block after it only when the read reached it.
  const auto got = static_cast<std::size_t>(n);
  for (std::size_t i = 0; i < run; ++i) {
    const std::size_t slot = victims[i];
    const std::size_t from = i * BLOCK_SIZE;
    if (i > 0 && got <= from) {
      blocks.block[slot] = NO_BLOCK;
      blocks.last_use[slot] = 0;
      continue;
    }
    blocks.block[slot] = block + i;
    blocks.length[slot] = static_cast<uint32_t>(std::min(got - std::min(got, from), BLOCK_SIZE));
    blocks.last_use[slot] = ++blocks.clock;
  }
  return static_cast<long>(victims[0]);
}

long BlockCache::read_through(FileBackend& backend, uint8_t* destination, std::size_t count, uint64_t at) {
  if (count == 0) return 0;
  if (!blocks_) {
    // Default-initialised: the blocks' bytes are not touched until read.
    blocks_.reset(new Blocks);
    blocks_->block.fill(NO_BLOCK);
    blocks_->length.fill(0);
    blocks_->last_use.fill(0);
    blocks_->clock = 0;
    blocks_->run_end = NO_BLOCK;
    blocks_->last_run = 0;
  }
  std::size_t done = 0;
  while (done < count) {
    const uint64_t place = at + done;
    const long slot = slot_for(backend, place / BLOCK_SIZE);
    if (slot < 0) return -1;
    const auto offset = static_cast<std::size_t>(place % BLOCK_SIZE);
    const std::size_t held = blocks_->length[static_cast<std::size_t>(slot)];
    if (offset >= held) break;  // the end of the file
    const std::size_t n = std::min(count - done, held - offset);
    std::memcpy(destination + done, block_bytes(slot) + offset, n);
    done += n;
    // A reader that reaches the end of a block goes on into the next one
    // and leaves this one behind: it is the first to be replaced in its set
    // once the set has no free slot (a free slot's last use is 0).
    if (offset + n == BLOCK_SIZE) blocks_->last_use[static_cast<std::size_t>(slot)] = 1;
    if (held < BLOCK_SIZE) break;  // a block cut short ends the file
  }
  return static_cast<long>(done);
}

}  // namespace platform
