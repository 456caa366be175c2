// The platform file, over both back ends (a file on disk and bytes in
// memory, which take the same path): reads give exactly the file's bytes
// wherever they fall, writes are seen by the reads after them, and a write the
// system refuses is remembered.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fixture/files.h"
#include "platform/file.h"
#include "platform/read_window.h"
#include "platform/write_buffer.h"

namespace {

std::vector<uint8_t> pattern(std::size_t size) {
  std::vector<uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 131 + (i >> 8)) & 0xFF);
  return bytes;
}

// One file of bytes, on disk or in memory.
class Subject {
 public:
  Subject(bool on_disk, const std::vector<uint8_t>& bytes, platform::File::Mode mode) : on_disk_(on_disk) {
    if (on_disk) {
      dir_.write("DATA", bytes);
      file = platform::File::open(dir_.at("DATA"), mode);
    } else {
      memory_ = bytes;
      file = platform::File::in_memory(memory_);
    }
  }
  // The file's bytes as they stand, read past the File.
  std::vector<uint8_t> bytes() const { return on_disk_ ? dir_.read("DATA") : memory_; }

  platform::File file;

 private:
  bool on_disk_;
  fixture::TempDir dir_;
  std::vector<uint8_t> memory_;
};

const char* kind(bool on_disk) { return on_disk ? "on disk" : "in memory"; }

TEST(File, ReadsGiveTheFilesBytesAtAnyPlaceAndSize) {
  // Larger than the cache, so blocks are dropped and read again, and its
  // last block is a short one.
  const std::vector<uint8_t> truth = pattern(600 * 1024 + 517);
  for (bool on_disk : {true, false}) {
    SCOPED_TRACE(kind(on_disk));
    Subject subject(on_disk, truth, platform::File::Mode::ReadOnly);
    platform::File& file = subject.file;
    ASSERT_TRUE(file.is_open());
    uint64_t state = 0x2545F4914F6CDD1Dull;
    for (int i = 0; i < 20000; ++i) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      // Mostly short reads just after the last one, as the song's streams
      // make them; sometimes a jump anywhere, at or past the end too.
      int64_t at = file.position();
      if (state % 4 == 0) at = static_cast<int64_t>((state >> 8) % (truth.size() + 3000));
      const std::size_t counts[] = {1, 2, 4, 6, 12, 14, 28, 100, 1023, 1024, 1025, 2047, 2048, 2049, 5000};
      const std::size_t count = counts[(state >> 40) % (sizeof counts / sizeof counts[0])];
      SCOPED_TRACE(testing::Message() << "read " << i << ": " << count << " bytes at " << at);
      ASSERT_TRUE(file.seek(at));
      const std::size_t expected = at >= static_cast<int64_t>(truth.size())
                                       ? 0
                                       : std::min(count, truth.size() - static_cast<std::size_t>(at));
      std::vector<uint8_t> got(count, 0xEE);
      // Now and then around the cache, as the bank reads its header.
      const bool uncached = (state >> 20) % 8 == 0;
      ASSERT_EQ(uncached ? file.read_uncached(got.data(), count) : file.read(got.data(), count),
                static_cast<long>(expected));
      got.resize(expected);
      ASSERT_TRUE(std::equal(got.begin(), got.end(), truth.begin() + std::min<int64_t>(at, truth.size())));
      ASSERT_EQ(file.position(), at + static_cast<int64_t>(expected));
    }
  }
}

TEST(File, WindowsGiveTheFilesBytesToEachOfTheirReaders) {
  // Several readers going on through the file at once, each through a
  // window of its own size, as the song's streams do once the file has
  // dropped its cache; and the same readers through windows of no size,
  // which read through the file and its cache.
  const std::vector<uint8_t> truth = pattern(300 * 1024 + 77);
  for (bool on_disk : {true, false}) {
    for (bool sized : {true, false}) {
      SCOPED_TRACE(testing::Message() << kind(on_disk) << (sized ? ", windows of their own" : ", through the cache"));
      Subject subject(on_disk, truth, platform::File::Mode::ReadOnly);
      platform::File& file = subject.file;
      ASSERT_TRUE(file.is_open());
      if (sized) file.drop_cache();
      const std::size_t capacities[] = {512, 700, 2339, 16384};
      constexpr std::size_t READERS = sizeof capacities / sizeof capacities[0];
      platform::ReadWindow windows[READERS];
      int64_t places[READERS];
      for (std::size_t r = 0; r < READERS; ++r) {
        if (sized) windows[r].set_capacity(capacities[r]);
        places[r] = static_cast<int64_t>(r * truth.size() / READERS);
      }
      uint64_t state = 0x9E3779B97F4A7C15ull;
      for (int i = 0; i < 20000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const std::size_t r = state % READERS;
        // On from the last read, overlapping it as a counted track's chunks
        // do, or a jump anywhere, at or past the end too.
        const std::size_t counts[] = {6, 14, 72, 168, 256, 512};
        const std::size_t count = counts[(state >> 40) % (sizeof counts / sizeof counts[0])];
        int64_t at = places[r];
        if ((state >> 20) % 16 == 0) at = static_cast<int64_t>((state >> 24) % (truth.size() + 2000));
        SCOPED_TRACE(testing::Message() << "read " << i << ": " << count << " bytes at " << at);
        const std::size_t expected = at >= static_cast<int64_t>(truth.size())
                                         ? 0
                                         : std::min(count, truth.size() - static_cast<std::size_t>(at));
        std::vector<uint8_t> got(count, 0xEE);
        ASSERT_EQ(windows[r].read(file, got.data(), count, at), static_cast<long>(expected));
        got.resize(expected);
        ASSERT_TRUE(std::equal(got.begin(), got.end(), truth.begin() + std::min<int64_t>(at, truth.size())));
        places[r] = at + static_cast<int64_t>(count) - static_cast<int64_t>((state >> 50) % 2 * 6);
      }
    }
  }
}

TEST(File, WindowOverAnUnreadableFileFails) {
  fixture::TempDir dir;
  // A folder opens but cannot be read.
  platform::File file = platform::File::adopt(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(file.is_open());
  file.drop_cache();
  platform::ReadWindow window;
  window.set_capacity(1024);
  uint8_t bytes[64];
  EXPECT_EQ(window.read(file, bytes, sizeof bytes, 0), -1);
  EXPECT_EQ(window.read(file, bytes, sizeof bytes, 100), -1);
}

TEST(File, ReadsSeeWhatWasWrittenAfterTheBlockWasRead) {
  for (bool on_disk : {true, false}) {
    SCOPED_TRACE(kind(on_disk));
    Subject subject(on_disk, pattern(4096), platform::File::Mode::ReadWrite);
    platform::File& file = subject.file;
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
    // A read around the cache sees the buffered bytes too.
    const uint8_t patch[] = {9, 9};
    ASSERT_TRUE(file.seek(1002));
    ASSERT_EQ(file.write(patch, sizeof patch), 2);
    uint8_t around[4] = {};
    ASSERT_TRUE(file.seek(1001));
    ASSERT_EQ(file.read_uncached(around, sizeof around), 4);
    EXPECT_EQ(std::vector<uint8_t>(around, around + 4), (std::vector<uint8_t>{2, 9, 9, 5}));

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
    EXPECT_EQ(subject.bytes().size(), 4104u);
  }
}

// Byte-by-byte writes, then a patch near the start, as the MIDI writer makes
// them: the file holds every byte in its place.
TEST(File, BufferedWritesLandInOrderAcrossBuffersAndSeeks) {
  for (bool on_disk : {true, false}) {
    SCOPED_TRACE(kind(on_disk));
    Subject subject(on_disk, {}, platform::File::Mode::ReadWrite);
    platform::File& file = subject.file;
    const std::vector<uint8_t> expected_start = pattern(200 * 1024 + 3);
    for (uint8_t byte : expected_start) ASSERT_EQ(file.write(&byte, 1), 1);
    std::vector<uint8_t> expected = expected_start;
    const uint8_t patch[] = {0xDE, 0xAD, 0xBE, 0xEF};
    ASSERT_TRUE(file.seek(18));
    for (uint8_t byte : patch) ASSERT_EQ(file.write(&byte, 1), 1);
    std::copy(patch, patch + 4, expected.begin() + 18);
    ASSERT_TRUE(file.seek_relative(1000));
    const std::vector<uint8_t> block = pattern(70 * 1024);
    ASSERT_EQ(file.write(block.data(), block.size()), static_cast<long>(block.size()));
    std::copy(block.begin(), block.end(), expected.begin() + 1022);
    EXPECT_FALSE(file.write_failed());
    ASSERT_EQ(file.close(), 0);
    EXPECT_EQ(subject.bytes(), expected);
  }
}

// The room the write buffer lends to a writer that stores its bytes there
// itself (the MIDI writer's events): lent only while bytes are held and the
// room lies wholly inside the buffer, and what is stored there lands in its
// place among plain writes, across buffers and seeks.
TEST(File, WritesStoredInTheLentRoomLandInTheirPlace) {
  constexpr std::size_t ROOM = 16;
  constexpr std::size_t BUFFER = platform::WriteBuffer::SIZE;
  for (bool on_disk : {true, false}) {
    SCOPED_TRACE(kind(on_disk));
    Subject subject(on_disk, {}, platform::File::Mode::ReadWrite);
    platform::File& file = subject.file;
    const std::vector<uint8_t> expected = pattern(3 * BUFFER + 5);

    // Where the room is lent: not before the first write, while the room
    // ends before the buffer's end, and not after a seek.
    EXPECT_EQ(file.write_room<ROOM>(), nullptr);
    ASSERT_EQ(file.write(expected.data(), BUFFER - ROOM - 1), static_cast<long>(BUFFER - ROOM - 1));
    EXPECT_NE(file.write_room<ROOM>(), nullptr);
    ASSERT_EQ(file.write(expected.data() + BUFFER - ROOM - 1, 1), 1);
    EXPECT_EQ(file.write_room<ROOM>(), nullptr);
    ASSERT_TRUE(file.seek(BUFFER - ROOM));
    EXPECT_EQ(file.write_room<ROOM>(), nullptr);

    // Events of 1 to ROOM bytes, stored in the room where it is lent and
    // written where it is not; the bytes stored past an event are not taken.
    std::size_t at = BUFFER - ROOM;
    for (std::size_t event = 0; at < expected.size(); ++event) {
      const std::size_t size = std::min(1 + event % ROOM, expected.size() - at);
      if (uint8_t* room = file.write_room<ROOM>()) {
        std::fill(room, room + ROOM, uint8_t{0xA5});
        std::copy_n(expected.begin() + static_cast<std::ptrdiff_t>(at), size, room);
        file.wrote(size);
      } else {
        ASSERT_EQ(file.write(expected.data() + at, size), static_cast<long>(size));
      }
      at += size;
      ASSERT_EQ(file.position(), static_cast<int64_t>(at));
    }
    EXPECT_FALSE(file.write_failed());
    ASSERT_EQ(file.close(), 0);
    EXPECT_EQ(subject.bytes(), expected);
  }
}

TEST(File, RefusedWriteIsRememberedAndFailsTheFile) {
  Subject subject(true, pattern(100), platform::File::Mode::ReadOnly);
  platform::File& file = subject.file;
  const uint8_t byte = 7;
  // The write is buffered; the system refuses it when it goes out.
  ASSERT_EQ(file.write(&byte, 1), 1);
  EXPECT_FALSE(file.flush());
  EXPECT_TRUE(file.write_failed());
  EXPECT_EQ(file.write(&byte, 1), -1);
  uint8_t read_back = 0;
  EXPECT_EQ(file.read(&read_back, 1), -1);
  EXPECT_EQ(file.close(), -1);
  EXPECT_EQ(subject.bytes(), pattern(100));
}

}  // namespace
