#include "bank/name_list.h"

#include <algorithm>
#include <cstring>

#include "bank/bank.h"

namespace tuneweld {

namespace {

constexpr uint64_t POSITIONS = uint64_t{1} << 32;  // positions in the bank are 32-bit

std::size_t read_stretch(platform::File& file, int64_t at, uint8_t* destination, std::size_t count) {
  if (count == 0 || !file.seek(at)) return 0;
  const long n = file.read(destination, count);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace

BankNameList BankNameList::read(platform::File& file, const BankHeader& header) {
  BankNameList list;
  list.names_offset_ = header.names_offset();
  list.entry_count_ = header.entry_count();
  // Up to 5462 entries lie one after another; more wrap within REACH.
  const uint64_t reach = std::min<uint64_t>(uint64_t{list.entry_count_} * BankNameEntry::SIZE, REACH);
  // Entries whose place does not wrap past 2^32 start below it.
  const uint64_t before_wrap = POSITIONS - list.names_offset_;
  const uint64_t after_offset = std::min(reach, before_wrap + BankNameEntry::SIZE - 1);
  const uint64_t from_start = reach > before_wrap ? reach - before_wrap : 0;

  list.start_at_ = static_cast<std::size_t>(after_offset);
  list.bytes_.reset(new uint8_t[static_cast<std::size_t>(after_offset + from_start)]);
  list.after_offset_ = read_stretch(file, list.names_offset_, list.bytes_.get(), list.start_at_);
  list.from_start_ = read_stretch(file, 0, list.bytes_.get() + list.start_at_, static_cast<std::size_t>(from_start));
  return list;
}

bool BankNameList::entry(uint16_t index, BankNameEntry& entry) const {
  if (index >= entry_count_) return false;
  const uint64_t place = uint64_t{names_offset_} + static_cast<uint16_t>(index * BankNameEntry::SIZE);
  const uint8_t* bytes;
  if (place < POSITIONS) {
    const uint64_t at = place - names_offset_;
    if (at + BankNameEntry::SIZE > after_offset_) return false;
    bytes = bytes_.get() + at;
  } else {
    const uint64_t at = place - POSITIONS;
    if (at + BankNameEntry::SIZE > from_start_) return false;
    bytes = bytes_.get() + start_at_ + at;
  }
  std::memcpy(entry.bytes, bytes, BankNameEntry::SIZE);
  return true;
}

}  // namespace tuneweld
