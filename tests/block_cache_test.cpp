// The block cache on its own, over a file in memory: what it copies is what
// the file holds, wherever the read falls; and which blocks it holds shows
// when the file's bytes change behind it, since a held block keeps the bytes
// it was read with and a block read again brings the new ones.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "fixture/files.h"
#include "platform/block_cache.h"
#include "platform/file_backend.h"

namespace {

using platform::BlockCache;
using platform::FileBackend;

constexpr std::size_t BLOCK = BlockCache::BLOCK_SIZE;

std::vector<uint8_t> pattern(std::size_t size, uint8_t salt = 0) {
  std::vector<uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(((i * 131 + (i >> 8)) ^ salt) & 0xFF);
  return bytes;
}

// The bytes a plain read of `count` at `at` gives: fewer at the end.
std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, uint64_t at, std::size_t count) {
  if (at >= bytes.size()) return {};
  const std::size_t n = std::min<std::size_t>(count, bytes.size() - at);
  return {bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n)};
}

std::vector<uint8_t> read(BlockCache& cache, FileBackend& backend, uint64_t at, std::size_t count) {
  std::vector<uint8_t> got(count, 0xEE);
  const long n = cache.read(backend, got.data(), count, at);
  EXPECT_GE(n, 0);
  got.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return got;
}

TEST(BlockCache, CopiesWhatTheFileHoldsAtAnyPlaceAndSize) {
  // Larger than the cache, so blocks are replaced and read again; the last
  // block is a short one.
  std::vector<uint8_t> file = pattern(300 * BLOCK + 517);
  FileBackend backend = FileBackend::memory(file);
  BlockCache cache;
  uint64_t state = 0x2545F4914F6CDD1Dull;
  uint64_t at = 0;
  for (int i = 0; i < 20000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // Mostly reads just after the last one, as the song's streams make them;
    // sometimes a jump anywhere, at or past the end too.
    if (state % 4 == 0) at = (state >> 8) % (file.size() + 3000);
    const std::size_t counts[] = {1, 2, 4, 12, 14, 30, 100, 1023, 1024, 1025, 2049, 5000};
    const std::size_t count = counts[(state >> 40) % (sizeof counts / sizeof counts[0])];
    SCOPED_TRACE(testing::Message() << "read " << i << ": " << count << " bytes at " << at);
    const std::vector<uint8_t> got = read(cache, backend, at, count);
    ASSERT_EQ(got, slice(file, at, count));
    at += got.size();
  }
}

// A block's bytes as the cache gives them: the old ones while it is held.
bool holds_old_bytes(BlockCache& cache, FileBackend& backend, const std::vector<uint8_t>& old, uint64_t block) {
  return read(cache, backend, block * BLOCK, BLOCK - 1) == slice(old, block * BLOCK, BLOCK - 1);
}

// A file of a few blocks per set, and a cache whose set 0 is full: blocks 0,
// 16, 32, ... read in that order, so block 16 is its least recently used.
class FullSet : public testing::Test {
 protected:
  static constexpr std::size_t sets = BlockCache::SETS;
  static constexpr std::size_t ways = BlockCache::WAYS;

  FullSet() {
    for (std::size_t way = 0; way < ways; ++way) read(cache, backend, way * sets * BLOCK, 4);
  }

  std::vector<uint8_t> file = pattern((ways + 2) * sets * BLOCK);
  const std::vector<uint8_t> old = file;
  FileBackend backend = FileBackend::memory(file);
  BlockCache cache;
};

TEST_F(FullSet, ReplacesTheLeastRecentlyUsedBlockOfTheSameSetOnly) {
  // One block of set 1; then block 0 used again, so that block 16 stays the
  // least recently used of set 0.
  read(cache, backend, 1 * BLOCK, 4);
  read(cache, backend, 0, 4);
  file = pattern(file.size(), 0x5A);  // the file changes behind the cache

  // A ninth block of set 0 comes in new and pushes out block 16 alone.
  EXPECT_EQ(read(cache, backend, ways * sets * BLOCK, 8), slice(file, ways * sets * BLOCK, 8));
  for (std::size_t way = 0; way < ways; ++way) {
    if (way == 1) continue;
    EXPECT_TRUE(holds_old_bytes(cache, backend, old, way * sets)) << "block " << way * sets;
  }
  EXPECT_TRUE(holds_old_bytes(cache, backend, old, 1)) << "block 1, of another set";
  EXPECT_EQ(read(cache, backend, sets * BLOCK, 8), slice(file, sets * BLOCK, 8)) << "block 16 read again";

  // Forgotten blocks are all read again.
  cache.forget();
  EXPECT_EQ(read(cache, backend, 0, 2 * BLOCK - 2), slice(file, 0, 2 * BLOCK - 2));
}

TEST(BlockCache, ReaderGoingOnIntoTheNextBlockHasTheBlocksAfterItReadWithIt) {
  const std::size_t ahead = BlockCache::READ_AHEAD;
  std::vector<uint8_t> file = pattern((2 * ahead + 1) * BLOCK + 100);
  const std::vector<uint8_t> old = file;
  FileBackend backend = FileBackend::memory(file);
  BlockCache cache;
  // Block 0 alone, then on into block 1, which brings the blocks up to
  // `ahead` with it.
  EXPECT_EQ(read(cache, backend, 0, 10), slice(old, 0, 10));
  EXPECT_EQ(read(cache, backend, BLOCK - 5, 10), slice(old, BLOCK - 5, 10));
  file = pattern(file.size(), 0x5A);  // the file changes behind the cache
  for (std::size_t block = 2; block <= ahead; ++block) {
    EXPECT_TRUE(holds_old_bytes(cache, backend, old, block)) << "block " << block;
  }
  // The next miss follows a held block: it and those after it come in new,
  // the short last block and the end of the file as they are.
  const uint64_t next = (ahead + 1) * BLOCK;
  EXPECT_EQ(read(cache, backend, next, file.size()), slice(file, next, file.size()));
  EXPECT_TRUE(read(cache, backend, file.size(), 4).empty());
}

TEST(BlockCache, ReaderWithTheFileToItselfReadsFartherEachTime) {
  // Reads of 100 bytes on from offset 0 and, for the second case, on from
  // block 40 as well, taking turns; afterwards the file changes, and the
  // blocks brought in ahead of the first reader still hold the old bytes, as
  // do those it left behind: the cache has free slots, taken first.
  // Alone, the first reader's reads bring 1, 3, 6, 12 and then 16 blocks
  // (the longest run): reaching block 22 brings blocks 22 to 37. Taking
  // turns, no read follows on from the one before, so each brings the
  // blocks up to READ_AHEAD.
  const std::size_t ahead = BlockCache::READ_AHEAD;
  struct Case {
    bool two_readers;
    std::size_t last_held;  // the last block after block 22 read with it
  };
  for (const Case& c : {Case{false, 22 + BlockCache::LONGEST_RUN - 1}, Case{true, 21 + ahead}}) {
    SCOPED_TRACE(c.two_readers ? "two readers" : "one reader");
    std::vector<uint8_t> file = pattern(64 * BLOCK);
    const std::vector<uint8_t> old = file;
    FileBackend backend = FileBackend::memory(file);
    BlockCache cache;
    uint64_t second = 40 * BLOCK;
    for (uint64_t at = 0; at < 22 * BLOCK + 1; at += 100) {
      ASSERT_EQ(read(cache, backend, at, 100), slice(old, at, 100));
      if (c.two_readers) {
        ASSERT_EQ(read(cache, backend, second, 100), slice(old, second, 100));
        second += 100;
      }
    }
    file = pattern(file.size(), 0x5A);
    for (std::size_t block = 0; block <= c.last_held; ++block) {
      EXPECT_TRUE(holds_old_bytes(cache, backend, old, block)) << "block " << block;
    }
    EXPECT_EQ(read(cache, backend, (c.last_held + 1) * BLOCK, 8), slice(file, (c.last_held + 1) * BLOCK, 8));
  }
}

TEST_F(FullSet, BlockLeftBehindByItsReaderIsTheFirstReplaced) {
  // A read from block 0 on into block 1 leaves block 0 behind, though it was
  // used last.
  read(cache, backend, BLOCK - 4, 8);
  file = pattern(file.size(), 0x5A);

  EXPECT_EQ(read(cache, backend, ways * sets * BLOCK, 8), slice(file, ways * sets * BLOCK, 8));
  for (std::size_t way = 1; way < ways; ++way) {
    EXPECT_TRUE(holds_old_bytes(cache, backend, old, way * sets)) << "block " << way * sets;
  }
  EXPECT_EQ(read(cache, backend, 0, 8), slice(file, 0, 8)) << "block 0 read again";
}

TEST(BlockCache, ShortLastBlockEndsTheFileUntilForgotten) {
  std::vector<uint8_t> file = pattern(BLOCK + 100);
  FileBackend backend = FileBackend::memory(file);
  BlockCache cache;
  EXPECT_EQ(read(cache, backend, BLOCK + 90, 20), slice(file, BLOCK + 90, 20));
  EXPECT_TRUE(read(cache, backend, BLOCK + 100, 4).empty());

  // The file grows: the held short block still ends it, until forgotten.
  file.resize(2 * BLOCK + 50, 0x77);
  EXPECT_EQ(read(cache, backend, BLOCK + 90, 20).size(), 10u);
  cache.forget();
  EXPECT_EQ(read(cache, backend, BLOCK + 90, 20), slice(file, BLOCK + 90, 20));
}

TEST(BlockCache, FailedReadOfTheBackEndIsAFailureAndHoldsNothing) {
  fixture::TempDir dir;
  // A folder opens, but reading it fails.
  FileBackend backend = FileBackend::descriptor(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(backend.is_open());
  BlockCache cache;
  uint8_t byte = 0;
  EXPECT_EQ(cache.read(backend, &byte, 1, 0), -1);
  EXPECT_EQ(cache.read(backend, &byte, 1, 0), -1) << "no block may be held after a failed read";
}

}  // namespace
