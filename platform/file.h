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
#pragma once

#include <cstddef>
#include <cstdint>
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
  long read(void* destination, std::size_t count);
  // Count on success, -1 once an earlier flush has failed.
  long write(const void* source, std::size_t count);
  // False when the resulting position would be negative.
  bool seek(int64_t offset);
  bool seek_relative(int64_t offset);
  int64_t position() const { return position_; }

  // Writes out the buffered bytes; false when the system refused them.
  bool flush();
  // True once any write to the file has failed (a full disk, say).
  bool write_failed() const { return write_failed_; }
  // Flushes and closes; 0, or -1 when flushing or closing failed.
  int close();

 private:
  static constexpr std::size_t WRITE_BUFFER_SIZE = 64 * 1024;

  void reset();

  int descriptor_ = -1;
  std::vector<uint8_t>* memory_ = nullptr;
  int64_t position_ = 0;
  // Buffered bytes belong at buffer_start_ .. buffer_start_ + size.
  std::vector<uint8_t> write_buffer_;
  int64_t buffer_start_ = 0;
  bool write_failed_ = false;
};

}  // namespace platform
