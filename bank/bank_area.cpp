// A stretch of the bank file held in memory.
#include "bank/bank_area.h"

#include <algorithm>

namespace tuneweld {

namespace {

std::size_t read_stretch(platform::File& file, int64_t at, uint8_t* destination, std::size_t count) {
  if (count == 0 || !file.seek(at)) return 0;
  const long n = file.read_uncached(destination, count);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace

BankArea BankArea::read(platform::File& file, uint32_t offset, uint64_t reach, std::size_t item_size) {
  BankArea area;
  area.offset_ = offset;
  // Items whose place does not wrap past 2^32 start below it.
  const uint64_t before_wrap = POSITIONS - offset;
  area.start_at_ = static_cast<std::size_t>(std::min(reach, before_wrap + item_size - 1));
  const auto from_start = static_cast<std::size_t>(reach > before_wrap ? reach - before_wrap : 0);
  area.bytes_.reset(new uint8_t[area.start_at_ + from_start]);
  area.after_offset_ = read_stretch(file, offset, area.bytes_.get(), area.start_at_);
  area.from_start_ = read_stretch(file, 0, area.bytes_.get() + area.start_at_, from_start);
  // An item that starts within a stretch ends within it, so these zeros stay
  // within the stretch.
  const std::size_t zeros = item_size - 1;
  std::fill(area.bytes_.get() + area.after_offset_,
            area.bytes_.get() + std::min(area.start_at_, area.after_offset_ + zeros), 0);
  const std::size_t end = area.start_at_ + from_start;
  std::fill(area.bytes_.get() + area.start_at_ + area.from_start_,
            area.bytes_.get() + std::min(end, area.start_at_ + area.from_start_ + zeros), 0);
  return area;
}

}  // namespace tuneweld
