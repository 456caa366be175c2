// The bank's name list: the entries' keys made once from the bank file.
#include "bank/name_list.h"

#include <algorithm>
#include <compare>
#include <memory>

#include "bank/bank.h"
#include "common/letter_case.h"

namespace tuneweld {

namespace {

constexpr uint64_t POSITIONS = uint64_t{1} << 32;  // positions in the bank are 32-bit

std::size_t read_stretch(platform::File& file, int64_t at, uint8_t* destination, std::size_t count) {
  if (count == 0 || !file.seek(at)) return 0;
  const long n = file.read(destination, count);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace

bool name_key(std::string_view name, NameKey& key) {
  if (name.size() > NAME_FIELD_SIZE) return false;
  uint8_t folded[NAME_FIELD_SIZE] = {};
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\0') return false;
    folded[i] = lower_letter(static_cast<unsigned char>(name[i]));
  }
  uint64_t first = 0;
  for (std::size_t i = 0; i < 8; ++i) first = (first << 8) | folded[i];
  key.first = first;
  key.last = folded[8];
  return true;
}

BankNameList BankNameList::read(platform::File& file, const BankHeader& header) {
  BankNameList list;
  const uint32_t names_offset = header.names_offset();
  list.entry_count_ = header.entry_count();
  list.search_count_ = header.search_count();

  // The bytes of the list as the file holds them: up to 5462 entries one
  // after another, more wrapping within REACH.
  const uint64_t reach = std::min<uint64_t>(uint64_t{list.entry_count_} * BankNameEntry::SIZE, REACH);
  // Entries whose place does not wrap past 2^32 start below it.
  const uint64_t before_wrap = POSITIONS - names_offset;
  const auto start_at = static_cast<std::size_t>(std::min(reach, before_wrap + BankNameEntry::SIZE - 1));
  const auto from_start = static_cast<std::size_t>(reach > before_wrap ? reach - before_wrap : 0);
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[start_at + from_start]);
  const std::size_t after_offset = read_stretch(file, names_offset, bytes.get(), start_at);
  const std::size_t after_start = read_stretch(file, 0, bytes.get() + start_at, from_start);

  const std::size_t probed = std::min<std::size_t>(std::min(header.search_count(), header.entry_count()), PLACES);
  list.entries_.resize(probed);
  for (std::size_t index = 0; index < probed; ++index) {
    const uint64_t place = uint64_t{names_offset} + static_cast<uint16_t>(index * BankNameEntry::SIZE);
    const uint8_t* at = nullptr;
    if (place < POSITIONS) {
      const uint64_t offset = place - names_offset;
      if (offset + BankNameEntry::SIZE <= after_offset) at = bytes.get() + offset;
    } else {
      const uint64_t offset = place - POSITIONS;
      if (offset + BankNameEntry::SIZE <= after_start) at = bytes.get() + start_at + offset;
    }
    if (at == nullptr) continue;
    BankNameEntry raw;
    std::copy_n(at, BankNameEntry::SIZE, raw.bytes);
    NameKey key;
    // A listed name always fits its field.
    (void)name_key(raw.name(), key);
    Entry& entry = list.entries_[index];
    entry.key_first = key.first;
    entry.key_last = key.last;
    entry.readable = true;
    entry.record_index = raw.record_index();
  }
  return list;
}

bool BankNameList::find(const NameKey& sought, uint16_t& record_index) {
  if (answers_.empty()) answers_.resize(ANSWER_SETS * ANSWER_WAYS);
  Answer* set = answers_.data() + answer_set(sought) * ANSWER_WAYS;
  std::size_t way = 0;
  while (way < ANSWER_WAYS &&
         !(set[way].state != Answer::None && set[way].key_first == sought.first && set[way].key_last == sought.last)) {
    ++way;
  }
  if (way == ANSWER_WAYS) {
    // The newest answer first, the oldest dropped.
    std::copy_backward(set, set + ANSWER_WAYS - 1, set + ANSWER_WAYS);
    way = 0;
    set[0].key_first = sought.first;
    set[0].key_last = sought.last;
    set[0].state = search(sought, set[0].record_index) ? Answer::Found : Answer::NotFound;
  }
  if (set[way].state == Answer::NotFound) return false;
  record_index = set[way].record_index;
  return true;
}

bool BankNameList::search(const NameKey& sought, uint16_t& record_index) const {
  int32_t low = 0;
  int32_t high = static_cast<int32_t>(search_count_) - 1;
  bool compared = false;  // whether any probe has read an entry yet
  std::strong_ordering verdict = std::strong_ordering::equal;
  do {
    // Midpoint rounded down; an arithmetic shift floors -1 to -1 as well.
    const int32_t probe = (low + high) >> 1;
    if (const Entry* e = entry(static_cast<uint16_t>(probe))) {
      compared = true;
      verdict = sought <=> e->key();
      if (verdict == 0) {
        record_index = e->record_index;
        return true;
      }
    } else if (!compared) {
      // Nothing to compare against: the name is not in the bank.
      return false;
    }
    // A probe that reads no entry repeats the verdict of the entry before it.
    if (verdict < 0) {
      high = probe - 1;
    } else {
      low = probe + 1;
    }
  } while (low <= high);
  return false;
}

}  // namespace tuneweld
