// The bank's name list: the entries' keys made once from the bank file.
#include "bank/name_list.h"

#include <algorithm>
#include <bit>
#include <compare>
#include <cstring>

#include "bank/bank.h"
#include "bank/bank_area.h"
#include "common/letter_case.h"

namespace tuneweld {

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

namespace {

using Entry = BankNameList::Entry;

// The list as the search probes it: the entries below the smaller of
// search_count and entry_count, at most PLACES of them, as no probe reaches
// further.
struct ProbedList {
  std::vector<Entry> entries;
  uint16_t entry_count = 0;
  uint16_t search_count = 0;

  // Entry `index` when it lies below entry_count and the file holds all 12
  // of its bytes; null otherwise.
  const Entry* entry(uint16_t index) const {
    if (index >= entry_count) return nullptr;
    const Entry& e = entries[index % BankNameList::PLACES];
    return e.readable ? &e : nullptr;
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
};

}  // namespace

BankNameList BankNameList::read(platform::File& file, const BankHeader& header, const BankArea& records) {
  static_assert(Answer::RECORD_SIZE == InstrumentRecord::SIZE);
  BankNameList list;
  ProbedList probed;
  probed.entry_count = header.entry_count();
  probed.search_count = header.search_count();

  // Up to 5462 entries lie one after another; more wrap within REACH.
  const uint64_t reach = std::min<uint64_t>(uint64_t{probed.entry_count} * BankNameEntry::SIZE, REACH);
  const BankArea area = BankArea::read(file, header.names_offset(), reach, BankNameEntry::SIZE);

  probed.entries.resize(std::min<std::size_t>(std::min(probed.search_count, probed.entry_count), PLACES));
  std::size_t readable = 0;
  for (std::size_t index = 0; index < probed.entries.size(); ++index) {
    BankNameEntry raw;
    const auto product = static_cast<uint16_t>(index * BankNameEntry::SIZE);
    if (area.copy(product, raw.bytes, BankNameEntry::SIZE) != BankNameEntry::SIZE) continue;
    NameKey key;
    // A listed name always fits its field.
    (void)name_key(raw.name(), key);
    Entry& entry = probed.entries[index];
    entry.key_first = key.first;
    entry.key_last = key.last;
    entry.readable = true;
    entry.record_index = raw.record_index();
    ++readable;
  }
  if (readable == 0) return list;

  // At most a quarter of the places in use; a place names one of at most
  // PLACES answers.
  static_assert(PLACES < 0xFFFF);
  unsigned bits = 1;
  while ((std::size_t{1} << bits) < 4 * readable) ++bits;
  list.places_.resize(std::size_t{1} << bits);
  list.answers_.reserve(readable);
  list.answer_shift_ = 64 - bits;
  for (const Entry& entry : probed.entries) {
    if (!entry.readable) continue;
    bool added = false;
    Answer& answer = list.keep_key(entry.key(), added);
    if (!added) continue;
    answer.found = probed.search(entry.key(), answer.record_index);
    if (!answer.found) continue;
    // The record's place comes from the entry; bytes a short file does not
    // supply are 0, as the answer's record starts.
    const uint8_t* held = records.item(static_cast<uint16_t>(answer.record_index * InstrumentRecord::SIZE));
    if (held != nullptr) std::memcpy(answer.record, held, Answer::RECORD_SIZE);
  }
  return list;
}

BankNameList::Answer& BankNameList::keep_key(const NameKey& key, bool& added) {
  const std::size_t mask = places_.size() - 1;
  for (std::size_t place = answer_place(key);; place = (place + 1) & mask) {
    const uint16_t held = places_[place];
    if (held == 0) {
      Answer answer;
      answer.key_first = key.first;
      answer.key_last = key.last;
      answers_.push_back(answer);
      places_[place] = static_cast<uint16_t>(answers_.size());
      added = true;
      return answers_.back();
    }
    Answer& answer = answers_[held - 1];
    if (answer.key_first == key.first && answer.key_last == key.last) {
      added = false;
      return answer;
    }
  }
}

}  // namespace tuneweld
