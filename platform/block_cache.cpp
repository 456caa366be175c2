#include "platform/block_cache.h"

#include <algorithm>

namespace platform {

void BlockCache::forget() {
  if (blocks_) blocks_->block.fill(NO_BLOCK);
}

long BlockCache::slot_for(FileBackend& backend, uint64_t block) {
  if (const long held = held_slot(block); held >= 0) return held;

  Blocks& blocks = *blocks_;
  const std::size_t first = static_cast<std::size_t>(block % SETS) * WAYS;
  std::size_t victim = first;
  for (std::size_t slot = first + 1; slot < first + WAYS; ++slot) {
    if (blocks.last_use[slot] < blocks.last_use[victim]) victim = slot;
  }
  const long n = backend.read_at(blocks.bytes.data() + victim * BLOCK_SIZE, BLOCK_SIZE,
                                 static_cast<int64_t>(block * BLOCK_SIZE));
  if (n < 0) {
    blocks.block[victim] = NO_BLOCK;
    blocks.last_use[victim] = 0;
    return -1;
  }
  blocks.block[victim] = block;
  blocks.length[victim] = static_cast<uint32_t>(n);
  blocks.last_use[victim] = ++blocks.clock;
  return static_cast<long>(victim);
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
    if (held < BLOCK_SIZE) break;  // a block cut short ends the file
  }
  return static_cast<long>(done);
}

}  // namespace platform
