#include "bank/bank.h"

#include <cstring>
#include <optional>
#include <utility>

namespace tuneweld {

int16_t open_bank(const std::string& file_name, int access, BankHandle& bank) {
  (void)access;  // 0, read only, is the only access the program uses
  platform::File file = platform::File::open(file_name, platform::File::Mode::ReadOnly);
  return open_bank(std::move(file), bank);
}

int16_t open_bank(platform::File file, BankHandle& bank) {
  if (!file.is_open()) return BANK_CANNOT_OPEN;
  BankHeader header{};
  // A short header keeps zeros where the file ends; only the signature decides.
  // The bank reads its file a few times only, and all around the block
  // cache, which its file thus never makes.
  (void)file.read_uncached(header.bytes, sizeof header.bytes);
  if (std::memcmp(header.bytes + BankHeader::SIGNATURE_OFFSET, BANK_SIGNATURE,
                  BankHeader::SIGNATURE_SIZE) != 0) {
    file.close();
    return BANK_NOT_A_BANK;
  }
  // The record area is needed only while the answers are made.
  const BankArea records = BankArea::read(file, header.data_offset(), RECORD_REACH, InstrumentRecord::SIZE);
  bank.names = BankNameList::read(file, header, records);
  bank.file = std::move(file);
  bank.header = header;
  return BANK_OK;
}

int close_bank(BankHandle& bank) {
  bank.names = BankNameList();
  return bank.file.close();
}

int find_instrument(std::string_view name, BankHandle& bank, uint16_t& record_index) {
  // A name no field can hold equals no entry.
  const std::optional<NameKey> sought = name_key(name);
  if (!sought) return 0;
  const BankNameList::Answer* answer = bank.names.find(*sought);
  if (answer == nullptr) return 0;
  record_index = bank.names.record_index(*answer);
  return 1;
}

int16_t read_instrument(std::string_view name, InstrumentRecord& record, BankHandle& bank) {
  // A name no field can hold equals no entry.
  const std::optional<NameKey> sought = name_key(name);
  if (!sought) return BANK_NOT_FOUND;
  const BankNameList::Answer* answer = bank.names.find(*sought);
  if (answer == nullptr) return BANK_NOT_FOUND;
  // The record the found entry names, zeros where the file ends.
  std::memcpy(record.bytes, answer->record, sizeof record.bytes);
  return BANK_OK;
}

}  // namespace tuneweld
