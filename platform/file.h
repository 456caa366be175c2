// Files by handle: the one path by which every byte of the song, the bank and
// the output passes, whatever back end holds the file.
//
// A File keeps its own position over a back end (a descriptor, or a byte
// vector in memory so that tests and fuzz targets run the program's own
// path without a disk). Small reads go through the file's block cache, made
// at the first of them, unless the reader asks to go around it, and reads of
// a block or more straight to the back end; writes collect in the
// write buffer, which goes out before any seek, any read and at close, so the
// file holds exactly the bytes written, in order. The cache is dropped
// whenever written bytes reach the back end, and for good when the file's
// readers take their own windows over it (ReadWindow, drop_cache).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/block_cache.h"
#include "platform/file_backend.h"
#include "platform/write_buffer.h"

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

  bool is_open() const { return backend_.is_open(); }

  // Frees the block cache: the file's readers read through windows of their
  // own from now on (ReadWindow), which then go around the file's reads.
  void drop_cache() {
    cache_ = BlockCache();
    cache_dropped_ = true;
  }
  bool cache_dropped() const { return cache_dropped_; }

  // Bytes read (fewer at the end of the file), or -1 on an error.
  long read(void* destination, std::size_t count) {
    if (!ready_to_read()) return -1;
    auto* out = static_cast<uint8_t*>(destination);
    const long n = count < BlockCache::BLOCK_SIZE
                       ? cache_.read(backend_, out, count, static_cast<uint64_t>(position_))
                       : backend_.read_at(out, count, position_);
    if (n > 0) position_ += n;
    return n;
  }
  // The same straight from the back end, however few the bytes: for a
  // reader that reads a file only a few times (the bank), whose file then
  // makes no block cache.
  long read_uncached(void* destination, std::size_t count) {
    if (!ready_to_read()) return -1;
    const long n = backend_.read_at(static_cast<uint8_t*>(destination), count, position_);
    if (n > 0) position_ += n;
    return n;
  }
  // Count on success, -1 once a write has failed.
  long write(const void* source, std::size_t count) {
    if (writes_.append(position_, static_cast<const uint8_t*>(source), count)) {
      position_ += static_cast<int64_t>(count);
      return static_cast<long>(count);
    }
    return write_through(source, count);
  }
  // Writes the first `count` of the SIZE bytes at `source`, as write writes
  // them; for a writer that puts its bytes together in an array of a size
  // known when compiled. Count on success, -1 once a write has failed.
  template <std::size_t SIZE>
  long write_first(const uint8_t (&source)[SIZE], std::size_t count) {
    if (writes_.append_first<SIZE>(position_, source, count)) {
      position_ += static_cast<int64_t>(count);
      return static_cast<long>(count);
    }
    return write_through(source, count);
  }
  // Room for SIZE bytes at the position, in the write buffer: a place where
  // the caller stores what it writes, or null when the buffer cannot lend it
  // (write() then takes the bytes). Nothing else may be done with the file
  // until wrote() takes the first `count` of them, which goes on as write
  // would have.
  template <std::size_t SIZE>
  uint8_t* write_room() {
    // Held bytes always end at the position: every seek and every read
    // sends them out first, and every write continues them or sends them
    // out before it is taken.
    return writes_.room<SIZE>();
  }
  void wrote(std::size_t count) {
    writes_.commit(count);
    position_ += static_cast<int64_t>(count);
  }
  // False when the resulting position would be negative.
  bool seek(int64_t offset) {
    if (!is_open() || offset < 0) return false;
    if (!writes_.empty()) flush();  // a failed flush is remembered in write_failed_
    position_ = offset;
    return true;
  }
  bool seek_relative(int64_t offset) { return seek(position_ + offset); }
  int64_t position() const { return position_; }

  // Writes out the buffered bytes; false when this or an earlier write failed.
  bool flush();
  // True once any write to the file has failed (a full disk, say).
  bool write_failed() const { return write_failed_; }
  // The system's error number of the write that failed; 0 while none has.
  int write_error() const { return write_error_; }
  // Flushes and closes; 0, or -1 when flushing or closing failed.
  int close();

 private:
  explicit File(FileBackend backend) : backend_(std::move(backend)) {}
  void reset();

  // Writes that do not simply continue the buffered bytes.
  long write_through(const void* source, std::size_t count);
  // Sends the buffered writes out before a read; false when the file cannot
  // be read (not open, or a write has failed).
  bool ready_to_read() {
    if (!writes_.empty()) flush();  // a failed flush is remembered in write_failed_
    return is_open() && !write_failed_;
  }

  FileBackend backend_;
  BlockCache cache_;
  WriteBuffer writes_;
  int64_t position_ = 0;
  bool write_failed_ = false;
  int write_error_ = 0;
  bool cache_dropped_ = false;
};

}  // namespace platform
