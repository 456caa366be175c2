// Files by handle: the small layer over POSIX through which every byte of the
// song, the bank and the output passes.
//
// A File is either a descriptor of the operating system or a byte vector in
// memory (the latter lets the fuzz targets and tests run the real reading and
// writing code without touching the disk). Reads and writes are positioned
// (pread/pwrite at the File's own position), so a seek is only a change of
// that position. Writes are collected in a buffer and flushed before any seek,
// any read and at close, so the bytes in the file are exactly those written,
// in order, while a byte-by-byte writer makes one system call per buffer.
//
// Small reads from a descriptor go through a read cache of fixed size: the
// song's streams and the bank's search read a few bytes at a time at places
// all over their files, and the cache turns those many small reads into one
// system call per block of the file. Its size does not depend on the file's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class File {
 public:
  enum class Mode { ReadOnly, ReadWrite };

  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // An unopened File when the path cannot be opened.
  static File open(const std::string& path, Mode mode);
  // Takes ownership of an open descriptor.
  static File adopt(int descriptor);
  // Reads and writes `bytes`, which must outlive the File.
  static File in_memory(std::vector<uint8_t>& bytes);

  bool is_open() const { return descriptor_ >= 0 || memory_ != nullptr; }

  // Bytes read (fewer at the end of the file), or -1 on an error.
  long read(void* destination, std::size_t count) {
    // The common case, kept inline: a small read that lies in a held block.
    if (read_cache_ && write_fill_ == 0 && !write_failed_ && count != 0 && count < READ_BLOCK_SIZE) {
      const auto at = static_cast<uint64_t>(position_);
      const auto offset = static_cast<std::size_t>(at % READ_BLOCK_SIZE);
      const long slot = held_slot(at / READ_BLOCK_SIZE);
      if (slot >= 0 && offset + count <= read_cache_->length[static_cast<std::size_t>(slot)]) {
        const std::size_t start = static_cast<std::size_t>(slot) * READ_BLOCK_SIZE + offset;
        std::memcpy(destination, read_cache_->bytes.data() + start, count);
        position_ += static_cast<int64_t>(count);
        return static_cast<long>(count);
      }
    }
    return read_any(destination, count);
  }
  // Count on success, -1 once an earlier flush has failed.
  long write(const void* source, std::size_t count) {
    // The common case, kept inline: a few bytes that continue the buffered
    // ones and fit.
    if (write_fill_ != 0 && !write_failed_ && count != 0 && count < WRITE_BUFFER_SIZE - write_fill_ &&
        buffer_start_ + static_cast<int64_t>(write_fill_) == position_) {
      std::memcpy(write_buffer_.data() + write_fill_, source, count);
      write_fill_ += count;
      position_ += static_cast<int64_t>(count);
      return static_cast<long>(count);
    }
    return write_any(source, count);
  }
  // False when the resulting position would be negative.
  bool seek(int64_t offset) {
    if (!is_open() || offset < 0) return false;
    settle_writes();  // a failed flush is remembered in write_failed_
    position_ = offset;
    return true;
  }
  bool seek_relative(int64_t offset) { return seek(position_ + offset); }
  int64_t position() const { return position_; }

  // Writes out the buffered bytes; false when the system refused them.
  bool flush();
  // Forgets the blocks held for reading, so that the next reads go to the
  // file itself: for a file that may have changed since it was read.
  void forget_reads() {
    if (read_cache_) read_cache_->block.fill(NO_BLOCK);
  }
  // True once any write to the file has failed (a full disk, say).
  bool write_failed() const { return write_failed_; }
  // The system's error number of the write that failed; 0 while none has.
  int write_error() const { return write_error_; }
  // Flushes and closes; 0, or -1 when flushing or closing failed.
  int close();

 private:
  static constexpr std::size_t WRITE_BUFFER_SIZE = 64 * 1024;

  // Blocks of the file held for reading: READ_WAYS blocks for each of
  // READ_SETS sets, a block going to the set of its number modulo READ_SETS
  // and replacing the set's least recently used block. 128 KiB in all: room
  // for a block of each of a song's 45 streams and for a bank's busiest
  // blocks. Larger blocks would save a few system calls on a long song, but
  // a long song fills the whole cache and a short one does not, so they
  // would also widen the gap between a long run's memory and a short one's.
  static constexpr std::size_t READ_BLOCK_SIZE = 1024;
  static constexpr std::size_t READ_SETS = 16;
  static constexpr std::size_t READ_WAYS = 8;
  static constexpr std::size_t READ_SLOTS = READ_SETS * READ_WAYS;
  static constexpr uint64_t NO_BLOCK = ~uint64_t{0};
  struct ReadCache {
    std::array<uint64_t, READ_SLOTS> block;      // block number held, NO_BLOCK for none
    std::array<uint32_t, READ_SLOTS> length{};   // bytes held: fewer at the end of the file
    std::array<uint64_t, READ_SLOTS> last_use{};
    uint64_t clock = 0;
    std::array<uint8_t, READ_SLOTS * READ_BLOCK_SIZE> bytes;
  };

  void reset();
  // Flushes when writes are pending; false when an earlier or this flush failed.
  bool settle_writes() { return (write_fill_ == 0 && !write_failed_) || flush(); }
  // Up to `count` bytes from offset `at` of the descriptor, retrying
  // interrupted calls: the bytes read (fewer at the end of the file), or -1.
  long read_at(uint8_t* destination, std::size_t count, int64_t at);
  long read_any(void* destination, std::size_t count);
  long write_any(const void* source, std::size_t count);
  long read_direct(uint8_t* destination, std::size_t count);
  long read_cached(uint8_t* destination, std::size_t count);
  // The slot holding block number `block`, marked as just used; -1 when the
  // block is not held.
  long held_slot(uint64_t block) {
    ReadCache& cache = *read_cache_;
    const std::size_t first = static_cast<std::size_t>(block % READ_SETS) * READ_WAYS;
    for (std::size_t slot = first; slot < first + READ_WAYS; ++slot) {
      if (cache.block[slot] == block) {
        cache.last_use[slot] = ++cache.clock;
        return static_cast<long>(slot);
      }
    }
    return -1;
  }
  // The slot holding block number `block`, read in on a miss; -1 when the
  // read failed.
  long cached_slot(uint64_t block);

  int descriptor_ = -1;
  std::vector<uint8_t>* memory_ = nullptr;
  int64_t position_ = 0;
  // The first write_fill_ bytes of write_buffer_ belong at buffer_start_.
  std::vector<uint8_t> write_buffer_;
  std::size_t write_fill_ = 0;
  int64_t buffer_start_ = 0;
  bool write_failed_ = false;
  int write_error_ = 0;
  std::unique_ptr<ReadCache> read_cache_;  // made at the first small read
};

}  // namespace platform
