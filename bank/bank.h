// The instrument bank: a BNK file of instrument records filed under names,
// opened, searched by name and read record by record.
//
// The header, the name list's reachable entries and the reachable bytes of
// the record area are read when the bank is opened, and every name the list
// holds is answered then: a binary search over the list, one entry per probe,
// made once per name, its answer kept with the record it finds
// (bank/name_list.h). The entries and the record area are let go once the
// answers are made; a look-up reads only the answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bank/bank_area.h"
#include "bank/name_list.h"
#include "common/bytes.h"
#include "common/records.h"
#include "platform/file.h"

namespace tuneweld {

inline constexpr int16_t BANK_OK = 0;
inline constexpr int16_t BANK_CANNOT_OPEN = -1;
inline constexpr int16_t BANK_NOT_A_BANK = -2;
inline constexpr int16_t BANK_NOT_FOUND = -3;

inline constexpr char BANK_SIGNATURE[] = "KOVEX-";

struct BankHeader {
  static constexpr std::size_t SIZE = 28;
  static constexpr std::size_t SIGNATURE_OFFSET = 2;
  static constexpr std::size_t SIGNATURE_SIZE = 6;
  uint8_t bytes[SIZE];

  uint16_t search_count() const { return read_le_u16(bytes + 8); }
  uint16_t entry_count() const { return read_le_u16(bytes + 10); }
  uint32_t names_offset() const { return read_le_u32(bytes + 12); }
  uint32_t data_offset() const { return read_le_u32(bytes + 16); }
};
static_assert(sizeof(BankHeader) == BankHeader::SIZE);

struct BankNameEntry {
  static constexpr std::size_t SIZE = 12;
  static constexpr std::size_t NAME_OFFSET = 3;
  static constexpr std::size_t NAME_SIZE = NAME_FIELD_SIZE;
  uint8_t bytes[SIZE];

  uint16_t record_index() const { return read_le_u16(bytes); }
  uint8_t used() const { return bytes[2]; }
  std::string_view name() const { return bounded_name(bytes + NAME_OFFSET); }
};
static_assert(sizeof(BankNameEntry) == BankNameEntry::SIZE);

struct InstrumentRecord {
  static constexpr std::size_t SIZE = 30;
  static constexpr std::size_t PARAMETERS_OFFSET = 2;
  static constexpr std::size_t PARAMETER_COUNT = 28;
  uint8_t bytes[SIZE];

  // The sound parameters, sent unchanged in file order.
  const uint8_t* parameters() const { return bytes + PARAMETERS_OFFSET; }
};
static_assert(sizeof(InstrumentRecord) == InstrumentRecord::SIZE);

// The farthest a record's end lies from data_offset: one past the largest
// 16-bit product, plus a record.
inline constexpr uint64_t RECORD_REACH = 0xFFFF + InstrumentRecord::SIZE;

// The open bank: its file, and its header and answered name list, read once
// by open_bank.
struct BankHandle {
  platform::File file;
  BankHeader header{};
  BankNameList names;

  bool is_open() const { return file.is_open(); }
};

// Opens the named bank for reading (the access flag 0 is the only one used)
// and checks its signature. BANK_OK, BANK_CANNOT_OPEN or BANK_NOT_A_BANK; on
// failure the handle is left as it was.
int16_t open_bank(const std::string& file_name, int access, BankHandle& bank);
// The same over a file that is already open; the bank takes it over.
int16_t open_bank(platform::File file, BankHandle& bank);
// Closes the bank's file: 0, or -1 when closing failed.
int close_bank(BankHandle& bank);

// Binary search of the first search_count name entries.
// 1 and the entry's record index when found, 0 otherwise.
int find_instrument(std::string_view name, BankHandle& bank, uint16_t& record_index);

// Reads the 30-byte record filed under `name`: BANK_OK, or BANK_NOT_FOUND
// with the record untouched. Bytes a short file does not supply read as 0.
int16_t read_instrument(std::string_view name, InstrumentRecord& record, BankHandle& bank);
// The sound parameters of the instrument that an instrument change names:
// the 28 bytes of the record read_instrument would read for the name in the
// event's field, after its first two, as the name list's answer keeps them.
// Null when the bank does not hold the name. Inline, with the look-up, as
// every instrument change of a song asks it.
inline const uint8_t* instrument_parameters(const InstrumentEvent& event, BankHandle& bank) {
  const BankNameList::Answer* answer = bank.names.find(field_key(event.name_field()));
  return answer != nullptr ? answer->record + InstrumentRecord::PARAMETERS_OFFSET : nullptr;
}

}  // namespace tuneweld
