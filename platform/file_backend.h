// Where a file's bytes live: a descriptor of the operating system or a byte
// vector in memory. A back end reads and writes whole ranges at a given
// offset and keeps nothing; the File above it does the positioning, the
// caching and the buffering the same way for both kinds.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class FileBackend {
 public:
  FileBackend() = default;  // not open
  ~FileBackend();
  FileBackend(FileBackend&& other) noexcept;
  FileBackend& operator=(FileBackend&& other) noexcept;
  FileBackend(const FileBackend&) = delete;
  FileBackend& operator=(const FileBackend&) = delete;

  // Takes ownership of an open descriptor; a negative one gives a closed back end.
  static FileBackend descriptor(int descriptor);
  // Reads and writes `bytes`, which must outlive the back end.
  static FileBackend memory(std::vector<uint8_t>& bytes);

  bool is_open() const { return descriptor_ >= 0 || memory_ != nullptr; }

  // Up to `count` bytes from offset `at`: the bytes read (fewer only at the
  // end of the file), or -1 on an error.
  long read_at(uint8_t* destination, std::size_t count, int64_t at);
  // The same into `count` pieces one after another, as one read (preadv);
  // the pieces' bases and lengths are used up as they fill.
  long read_at(iovec* pieces, int count, int64_t at);
  // All `count` bytes at offset `at`, the file growing as needed; false when
  // the system refused them.
  bool write_at(const uint8_t* source, std::size_t count, int64_t at);
  // 0, or -1 when closing the descriptor failed. Not open afterwards.
  int close();

 private:
  int descriptor_ = -1;
  std::vector<uint8_t>* memory_ = nullptr;
};

}  // namespace platform
