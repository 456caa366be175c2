// The bank's name list as the search reads it: every byte a search can ever
// reach, read from the bank file once, when the bank is opened.
//
// Entry i lies at names_offset + (i × 12 mod 65536), the sum kept to 32 bits,
// so the entries below entry_count lie within REACH bytes from names_offset,
// or, where the 32-bit sum wraps, at the very start of the file. The list
// holds those two stretches and nothing else: at most REACH + 11 bytes,
// whatever the header claims, and for an ordinary bank just its entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/file.h"

namespace tuneweld {

struct BankHeader;
struct BankNameEntry;

class BankNameList {
 public:
  // The farthest an entry's end lies from names_offset: one past the largest
  // 16-bit product, plus an entry.
  static constexpr uint64_t REACH = 0xFFFF + 12;

  // Reads the stretches of `file` that hold the entries `header` places.
  // Bytes the file does not hold are simply absent.
  static BankNameList read(platform::File& file, const BankHeader& header);

  // Copies entry `index` into `entry` when it lies below entry_count and the
  // file holds all 12 of its bytes; false, leaving `entry` alone, otherwise.
  bool entry(uint16_t index, BankNameEntry& entry) const;

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  uint32_t names_offset_ = 0;
  uint16_t entry_count_ = 0;
  // bytes_ holds after_offset_ bytes of the file from names_offset_ on, then,
  // from bytes_[start_at_], from_start_ bytes from the file's start.
  std::size_t after_offset_ = 0;
  std::size_t start_at_ = 0;
  std::size_t from_start_ = 0;
};

}  // namespace tuneweld
