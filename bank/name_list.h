// The bank's name list as the search answers it: the answer for every name
// that an entry a search can reach holds, made from the bank file once, when
// the bank is opened.
//
// Entry i lies at names_offset + (i × 12 mod 65536), the sum kept to 32 bits,
// so the entries below entry_count lie within REACH bytes from names_offset,
// or, where the 32-bit sum wraps, at the very start of the file. Entries i
// and i + 16384 lie at the same place (16384 × 12 is a multiple of 65536),
// so the list holds at most 16384 of them, whatever the header claims, and
// for an ordinary bank just its entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bank/bank_area.h"
#include "common/name_field.h"
#include "platform/file.h"

namespace tuneweld {

struct BankHeader;

class BankNameList {
 public:
  // The farthest an entry's end lies from names_offset: one past the largest
  // 16-bit product, plus an entry.
  static constexpr uint64_t REACH = 0xFFFF + 12;
  // Entries apart by this many lie at the same place.
  static constexpr std::size_t PLACES = 16384;

  // What the search answers for a name it finds: the name's key and the
  // 30 bytes of the record its entry names, copied from the record area
  // (zeros where the file ends). A key the search does not find has none.
  // A large bank's answers are most of the memory its run takes beyond a
  // small bank's, so they hold no more than a look-up reads: the record
  // index, which only find_instrument asks, is kept apart.
  struct Answer {
    static constexpr std::size_t RECORD_SIZE = 30;
    uint64_t key_first = 0;
    uint8_t key_last = 0;
    uint8_t record[RECORD_SIZE] = {};
  };
  static_assert(sizeof(Answer) == 40);

  // Reads the entries of `file` that `header` places and a search can probe,
  // and answers every name they hold, its record taken from `records`, the
  // bank's record area. Neither the entries nor the record area are kept:
  // the search reads its probes from the entries as the file holds them.
  static BankNameList read(platform::File& file, const BankHeader& header, const BankArea& records);

  // The binary search of the first search_count entries for the name whose
  // key is `sought`: its answer when found; null otherwise.
  //
  // Every instrument change of a song asks this, so it is inline and reads
  // little: the answers are made when the list is read, one per distinct key
  // the search finds, in a dense array reached through an open-addressed
  // table of 16-bit places. A name can be found only by comparing equal to an
  // entry the search reads, so the table never holds more keys than the list,
  // which the format bounds, and a key missing from it is not found. The
  // search reads nothing but the list, and the record nothing but the record
  // area, neither of which changes once read, so an answer made when the
  // bank is opened is the one a search would give at any time later. Names
  // that fold to one key compare alike with every entry and so share it. A
  // look-up thus costs one read of the small table of places and one of the
  // answer, which holds the key to compare and the record together.
  const Answer* find(const NameKey& sought) const {
    if (places_.empty()) return nullptr;  // no entry to compare against
    const std::size_t mask = places_.size() - 1;
    for (std::size_t place = answer_place(sought);; place = (place + 1) & mask) {
      const uint16_t held = places_[place];
      if (held == 0) return nullptr;  // the search finds no entry of the name
      const Answer& answer = answers_[held - 1];
      if (answer.key_first == sought.first && answer.key_last == sought.last) return &answer;
    }
  }
  // The record index of the entry the search found for `answer`, one of this
  // list's answers; kept apart, as only find_instrument asks it.
  uint16_t record_index(const Answer& answer) const {
    return record_indexes_[static_cast<std::size_t>(&answer - answers_.data())];
  }

 private:
  // Open addressing, at most a quarter full: a key's place is a hash of it,
  // or the next free place after.
  std::size_t answer_place(const NameKey& key) const {
    return static_cast<std::size_t>(((key.first + key.last) * 0x9E3779B97F4A7C15ull) >> answer_shift_);
  }
  // Keeps a new answer under `key`, which the table does not hold yet.
  Answer& add(const NameKey& key, uint16_t record_index);

  std::vector<Answer> answers_;          // one per distinct key the search finds
  std::vector<uint16_t> record_indexes_;  // each answer's record index
  std::vector<uint16_t> places_;  // 0, or 1 + an answer's index; a power of two of them, or none
  unsigned answer_shift_ = 63;    // 64 less the bits of a place
};

}  // namespace tuneweld
