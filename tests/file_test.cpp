// The platform file: reads through the block cache must give exactly what a
// plain read of the same bytes gives, wherever they fall, and writes must be
// seen by later reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fixture/files.h"
#include "platform/file.h"

namespace {

std::vector<uint8_t> pattern(std::size_t size) {
  std::vector<uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 131 + (i >> 8)) & 0xFF);
  return bytes;
}

// Small deterministic steps, so a failure can be replayed.
struct Steps {
  uint64_t state = 0x2545F4914F6CDD1Dull;
  uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

TEST(File, ReadsFromTheFileMatchReadsFromMemoryAtAnyPlaceAndSize) {
  // Larger than the cache, so blocks are dropped and read again, and its
  // last block is a short one.
  std::vector<uint8_t> truth = pattern(600 * 1024 + 517);
  fixture::TempDir dir;
  dir.write("DATA", truth);
  platform::File disk = platform::File::open(dir.at("DATA"), platform::File::Mode::ReadOnly);
  platform::File memory = platform::File::in_memory(truth);
  ASSERT_TRUE(disk.is_open());

  Steps steps;
  for (int i = 0; i < 20000; ++i) {
    SCOPED_TRACE(i);
    const uint64_t roll = steps.next();
    // Mostly short reads near the end of the last one, as the song's streams
    // do; sometimes a jump anywhere, at or past the end too.
    int64_t at = disk.position();
    if (roll % 4 == 0) at = static_cast<int64_t>((roll >> 8) % (truth.size() + 3000));
    const std::size_t counts[] = {1, 2, 4, 6, 12, 14, 28, 100, 1023, 1024, 1025, 2047, 2048, 2049, 5000};
    const std::size_t count = counts[(roll >> 40) % (sizeof counts / sizeof counts[0])];
    ASSERT_TRUE(disk.seek(at));
    ASSERT_TRUE(memory.seek(at));
    std::vector<uint8_t> got(count, 0xEE), expected(count, 0xEE);
    const long n = disk.read(got.data(), count);
    ASSERT_EQ(n, memory.read(expected.data(), count));
    ASSERT_EQ(got, expected);
    ASSERT_EQ(disk.position(), memory.position());
  }
}

TEST(File, ReadsSeeWhatWasWrittenAfterTheBlockWasRead) {
  fixture::TempDir dir;
  dir.write("DATA", pattern(4096));
  platform::File file = platform::File::open(dir.at("DATA"), platform::File::Mode::ReadWrite);
  ASSERT_TRUE(file.is_open());

  uint8_t before[8];
  ASSERT_TRUE(file.seek(1000));
  ASSERT_EQ(file.read(before, sizeof before), 8);  // the block is now held

  const uint8_t fresh[] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(file.seek(1000));
  ASSERT_EQ(file.write(fresh, sizeof fresh), 8);
  uint8_t after[8] = {};
  ASSERT_TRUE(file.seek(1000));
  ASSERT_EQ(file.read(after, sizeof after), 8);
  EXPECT_EQ(std::vector<uint8_t>(after, after + 8), std::vector<uint8_t>(fresh, fresh + 8));

  // Writing past the end makes the file longer for the reads that follow.
  ASSERT_TRUE(file.seek(4090));
  uint8_t tail[6];
  ASSERT_EQ(file.read(tail, sizeof tail), 6);
  ASSERT_EQ(file.read(tail, sizeof tail), 0);
  ASSERT_EQ(file.write(fresh, sizeof fresh), 8);
  ASSERT_TRUE(file.seek(4096));
  uint8_t extended[8] = {};
  EXPECT_EQ(file.read(extended, sizeof extended), 8);
  EXPECT_EQ(std::vector<uint8_t>(extended, extended + 8), std::vector<uint8_t>(fresh, fresh + 8));
  EXPECT_EQ(file.close(), 0);
  EXPECT_EQ(dir.read("DATA").size(), 4104u);
}

}  // namespace
