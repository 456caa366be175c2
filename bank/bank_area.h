// A stretch of the bank file held in memory: every byte that the places
// offset + (index × size mod 65536), the sum kept to 32 bits, can reach, for
// the name list and for the record area alike.
//
// Those places lie within `reach` bytes from the offset or, where the 32-bit
// sum wraps, at the very start of the file; an item read at a place just
// below 2^32 goes on past it, as a read there would. Bytes the file does not
// hold are simply absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/file.h"

namespace tuneweld {

class BankArea {
 public:
  // Reads the bytes that items of `item_size` at places up to `reach` - 
  // `item_size` past `offset` can cover.
  static BankArea read(platform::File& file, uint32_t offset, uint64_t reach, std::size_t item_size);

  // The `count` bytes at `offset` + `product` (the 16-bit product of index
  // and size) in place when the file holds all of them; null otherwise.
  const uint8_t* whole_item(uint16_t product, std::size_t count) const {
    std::size_t held;
    const uint8_t* from = at(product, held);
    return held >= count ? from : nullptr;
  }
  // The item at `offset` + `product` in place: `item_size` bytes, those the
  // file does not hold read as 0; null when it holds none of them.
  const uint8_t* item(uint16_t product) const {
    std::size_t held;
    const uint8_t* from = at(product, held);
    return held > 0 ? from : nullptr;
  }

 private:
  static constexpr uint64_t POSITIONS = uint64_t{1} << 32;  // positions in the bank are 32-bit

  // The file's bytes from the place `offset` + `product` on, and how many of
  // them the file holds (0: none, and the pointer is not to be used). Inline:
  // the search of the name list reads its every probe through it.
  const uint8_t* at(uint16_t product, std::size_t& held) const {
    const uint64_t place = uint64_t{offset_} + product;
    held = 0;
    if (place < POSITIONS) {
      const auto at = static_cast<std::size_t>(place - offset_);
      if (at >= after_offset_) return nullptr;
      held = after_offset_ - at;
      return bytes_.get() + at;
    }
    const auto at = static_cast<std::size_t>(place - POSITIONS);
    if (at >= from_start_) return nullptr;
    held = from_start_ - at;
    return bytes_.get() + start_at_ + at;
  }

  std::unique_ptr<uint8_t[]> bytes_;
  uint32_t offset_ = 0;
  // bytes_ holds after_offset_ bytes of the file from offset_ on, then, from
  // bytes_[start_at_], from_start_ bytes from the file's start; after each
  // stretch, up to an item's size less one byte of zeros, so that an item
  // the file cuts short reads on as 0.
  std::size_t after_offset_ = 0;
  std::size_t start_at_ = 0;
  std::size_t from_start_ = 0;
};

}  // namespace tuneweld
