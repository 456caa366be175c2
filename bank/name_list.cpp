// The bank's name list: the answers of its search, made once from the bank file.
#include "bank/name_list.h"

#include <algorithm>
#include <compare>
#include <cstring>

#include "bank/bank.h"
#include "bank/bank_area.h"
#include "common/bytes.h"

namespace tuneweld {

namespace {

// The list as the search probes it: the entries below the smaller of
// search_count and entry_count, read from the bank's bytes at each probe,
// the name folded to its key anew each time. A decoded copy of the list would
// save that folding, about 10 microseconds in the open of a bank of 2000
// names, but cost 16 bytes more memory for each of them.
struct ProbedList {
  const BankArea& area;
  uint16_t entry_count = 0;
  uint16_t search_count = 0;

  // Entry `index` when it lies below entry_count and the file holds all 12
  // of its bytes; null otherwise.
  const uint8_t* entry(uint16_t index) const {
    if (index >= entry_count) return nullptr;
    return area.whole_item(static_cast<uint16_t>(index * BankNameEntry::SIZE), BankNameEntry::SIZE);
  }

  // The binary search for the name whose key is `sought`: true and the
  // entry's record index when found.
  bool search(const NameKey& sought, uint16_t& record_index) const {
    int32_t low = 0;
    int32_t high = static_cast<int32_t>(search_count) - 1;
    bool compared = false;  // whether any probe has read an entry yet
    std::strong_ordering verdict = std::strong_ordering::equal;
    do {
      // Midpoint rounded down; an arithmetic shift floors -1 to -1 as well.
      const int32_t probe = (low + high) >> 1;
      if (const uint8_t* e = entry(static_cast<uint16_t>(probe))) {
        compared = true;
        // A listed name always fits its field.
        verdict = sought <=> field_key(e + BankNameEntry::NAME_OFFSET);
        if (verdict == 0) {
          record_index = read_le_u16(e);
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
};

}  // namespace

BankNameList BankNameList::read(platform::File& file, const BankHeader& header, const BankArea& records) {
  static_assert(Answer::RECORD_SIZE == InstrumentRecord::SIZE);
  BankNameList list;
  // Up to 5462 entries lie one after another; more wrap within REACH.
  const uint64_t reach = std::min<uint64_t>(uint64_t{header.entry_count()} * BankNameEntry::SIZE, REACH);
  const BankArea area = BankArea::read(file, header.names_offset(), reach, BankNameEntry::SIZE);
  const ProbedList probed{area, header.entry_count(), header.search_count()};

  // No probe reaches past the smaller count, nor holds more than PLACES
  // entries, as entries PLACES apart lie at the same place.
  const std::size_t probed_count = std::min<std::size_t>(std::min(probed.search_count, probed.entry_count), PLACES);
  std::size_t readable = 0;
  for (std::size_t index = 0; index < probed_count; ++index) {
    if (probed.entry(static_cast<uint16_t>(index)) != nullptr) ++readable;
  }
  if (readable == 0) return list;

  // At most a quarter of the places in use; a place names one of at most
  // PLACES answers.
  static_assert(PLACES < 0xFFFF);
  unsigned bits = 1;
  while ((std::size_t{1} << bits) < 4 * readable) ++bits;
  list.places_.resize(std::size_t{1} << bits);
  list.answers_.reserve(readable);
  list.record_indexes_.reserve(readable);
  list.answer_shift_ = 64 - bits;
  for (std::size_t index = 0; index < probed_count; ++index) {
    const uint8_t* entry = probed.entry(static_cast<uint16_t>(index));
    if (entry == nullptr) continue;
    const NameKey key = field_key(entry + BankNameEntry::NAME_OFFSET);
    // Names that fold to one key get one answer; a key the search does not
    // find, none, and its search is made again for each entry that holds it.
    if (list.find(key) != nullptr) continue;
    uint16_t record_index = 0;
    if (!probed.search(key, record_index)) continue;
    Answer& answer = list.add(key, record_index);
    // The record's place comes from the entry; bytes a short file does not
    // supply are 0, as the answer's record starts.
    const uint8_t* held = records.item(static_cast<uint16_t>(record_index * InstrumentRecord::SIZE));
    if (held != nullptr) std::memcpy(answer.record, held, Answer::RECORD_SIZE);
  }
  return list;
}

BankNameList::Answer& BankNameList::add(const NameKey& key, uint16_t record_index) {
  const std::size_t mask = places_.size() - 1;
  std::size_t place = answer_place(key);
  while (places_[place] != 0) place = (place + 1) & mask;
  Answer answer;
  answer.key_first = key.first;
  answer.key_last = key.last;
  answers_.push_back(answer);
  record_indexes_.push_back(record_index);
  places_[place] = static_cast<uint16_t>(answers_.size());
  return answers_.back();
}

}  // namespace tuneweld
