// The bank alone: bank bytes from the fuzz input opened from memory and
// searched for a name from the input and for the names the bank itself lists.
// Besides staying within its buffers, the search must give the answer of a
// plain reference search that reads the input's bytes probe by probe and
// shares no code with the bank (so a fault of the bank's loop, its name
// order or its name list read at open cannot hide in both), must only ever
// report an entry that holds the name, must find every name of a fully
// readable, sorted list, and must hand out the record that the entry names;
// an instrument change whose name field holds the name, whatever bytes follow
// its end, must get the same answer and parameters.
// A second handle on the same bytes, over a descriptor of a file in memory
// (memfd) rather than a byte vector, must answer the same: the two back ends
// under the one read path of the program.
// The same bank moved gigabytes into a sparse file, its name list and
// records past 2^31, must answer the same again.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <algorithm>
#include <vector>

#include "bank/bank.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/memory_descriptor.h"
#include "platform/file.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_bank_search: %s\n", what.c_str());
  std::abort();
}

uint16_t u16_at(const std::vector<uint8_t>& b, std::size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t u32_at(const std::vector<uint8_t>& b, std::size_t at) {
  return static_cast<uint32_t>(u16_at(b, at)) | (static_cast<uint32_t>(u16_at(b, at + 2)) << 16);
}

// The name order written out plainly: capital letters as lower case, bytes
// unsigned, the name that ends first sorting first.
int plain_compare(std::string_view a, std::string_view b) {
  for (std::size_t i = 0;; ++i) {
    if (i == a.size() || i == b.size()) return a.size() == b.size() ? 0 : (i == a.size() ? -1 : 1);
    int x = static_cast<unsigned char>(a[i]);
    int y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return x < y ? -1 : 1;
  }
}

// The bank as laid out in its bytes, read straight from the vector.
struct BankView {
  const std::vector<uint8_t>& bytes;
  uint16_t search_count;
  uint16_t entry_count;
  uint32_t names_offset;
  uint32_t data_offset;

  explicit BankView(const std::vector<uint8_t>& b) : bytes(b) {
    std::vector<uint8_t> header(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(b.size(), 28)));
    header.resize(28, 0);
    search_count = u16_at(header, 8);
    entry_count = u16_at(header, 10);
    names_offset = u32_at(header, 12);
    data_offset = u32_at(header, 16);
  }

  // A place in the bank: the offset plus index × size modulo 65536, the sum
  // modulo 2^32.
  static uint64_t place(uint64_t base, uint64_t index, uint64_t size) {
    return (base + (index * size) % 65536) % 4294967296;
  }

  struct Entry {
    bool readable = false;
    uint16_t record_index = 0;
    std::string name;
  };
  // Entry `index` when the file holds all 12 of its bytes.
  Entry entry(uint64_t index) const {
    const uint64_t at = place(names_offset, index, 12);
    if (at + 12 > bytes.size()) return {};
    Entry e;
    e.readable = true;
    e.record_index = u16_at(bytes, static_cast<std::size_t>(at));
    for (uint64_t i = at + 3; i < at + 12 && bytes[i] != 0; ++i) e.name.push_back(static_cast<char>(bytes[i]));
    return e;
  }

  std::vector<uint8_t> record(uint16_t index) const {
    std::vector<uint8_t> r(30, 0);
    const uint64_t at = place(data_offset, index, 30);
    for (std::size_t i = 0; i < 30 && at + i < bytes.size(); ++i) r[i] = bytes[at + i];
    return r;
  }
};

// The entries the search may probe, 0 to min(search_count, entry_count) - 1:
// those the file holds whole, and whether they are all there and in order.
struct Searched {
  std::vector<BankView::Entry> readable;
  bool all_readable = true;
  bool sorted = true;

  explicit Searched(const BankView& view) {
    const uint16_t n = std::min(view.search_count, view.entry_count);
    for (uint32_t i = 0; i < n; ++i) {
      const BankView::Entry e = view.entry(i);
      if (!e.readable) {
        all_readable = false;
        continue;
      }
      if (all_readable && !readable.empty() && plain_compare(readable.back().name, e.name) > 0) {
        sorted = false;
      }
      readable.push_back(e);
    }
  }
};

// The search as the bank format describes it, step by step, over the bytes
// themselves: the exact answer for any bank, sorted or not. It shares no code
// with the bank's search (not its name order, its entry places or its loop)
// and keeps the format's one entry buffer: a probe at or beyond entry_count,
// or one the file does not hold whole, leaves the buffer as it was, and the
// comparison is made again with the entry already in it. Before any probe
// has filled it there is nothing to compare against, and the name is not
// found. Wide signed bounds, a midpoint rounded down by floor, and the probe
// index taken modulo 65536 as the format's 16-bit index.
int reference_find(std::string_view name, const BankView& view, uint16_t& record_index) {
  int64_t low = 0;
  int64_t high = int64_t{view.search_count} - 1;
  BankView::Entry buffer;  // not yet filled
  for (;;) {
    const auto probe = static_cast<int64_t>(std::floor((low + high) / 2.0));
    const uint64_t index = static_cast<uint64_t>(((probe % 65536) + 65536) % 65536);
    if (index < view.entry_count) {
      const BankView::Entry e = view.entry(index);
      if (e.readable) buffer = e;
    }
    if (!buffer.readable) return 0;
    const int verdict = plain_compare(name, buffer.name);
    if (verdict == 0) {
      record_index = buffer.record_index;
      return 1;
    }
    if (verdict < 0) {
      high = probe - 1;
    } else {
      low = probe + 1;
    }
    if (low > high) return 0;
  }
}

// A descriptor of a file in memory holding `bytes`.
int memory_descriptor(const std::vector<uint8_t>& bytes) {
  const int descriptor = fuzz_input::memory_descriptor(bytes);
  if (descriptor < 0) fail("no file in memory could be made");
  return descriptor;
}

// An instrument change whose name field holds `name` and, after its end,
// the bytes of `filler` at the same places.
tuneweld::InstrumentEvent instrument_change(std::string_view name, const uint8_t* filler) {
  tuneweld::InstrumentEvent event{};
  uint8_t* field = event.bytes + 2;
  for (std::size_t i = 0; i < tuneweld::NAME_FIELD_SIZE; ++i) {
    field[i] = i < name.size() ? static_cast<uint8_t>(name[i]) : (i == name.size() ? 0 : filler[i]);
  }
  return event;
}

void check_search(std::string_view name, const uint8_t* filler, const BankView& view, const Searched& searched,
                  tuneweld::BankHandle& bank, tuneweld::BankHandle& same_bank) {
  uint16_t record_index = 0xBEEF;
  const int found = tuneweld::find_instrument(name, bank, record_index);
  uint16_t same_record_index = 0xBEEF;
  if (tuneweld::find_instrument(name, same_bank, same_record_index) != found || same_record_index != record_index) {
    fail("the search differs between memory and a descriptor");
  }
  if (found != 0 && found != 1) fail("find_instrument gave " + std::to_string(found));
  if (found == 0 && record_index != 0xBEEF) fail("a search that failed wrote the record index");
  uint16_t reference_index = 0xBEEF;
  if (reference_find(name, view, reference_index) != found || reference_index != record_index) {
    fail("the search for \"" + std::string(name) + "\" differs from the probe-by-probe reference");
  }

  bool listed = false;
  bool index_matches = false;
  for (const BankView::Entry& e : searched.readable) {
    if (plain_compare(name, e.name) == 0) {
      listed = true;
      if (e.record_index == record_index) index_matches = true;
    }
  }
  if (found == 1 && !index_matches) {
    fail("found \"" + std::string(name) + "\" with a record index no searched entry holds");
  }
  if (searched.all_readable && searched.sorted && view.search_count <= view.entry_count && listed &&
      found == 0) {
    fail("\"" + std::string(name) + "\" is in a sorted, readable list but was not found");
  }

  tuneweld::InstrumentRecord record;
  std::memset(record.bytes, 0x5A, sizeof record.bytes);
  tuneweld::InstrumentRecord same_record = record;
  const int16_t read = tuneweld::read_instrument(name, record, bank);
  if (tuneweld::read_instrument(name, same_record, same_bank) != read ||
      std::memcmp(record.bytes, same_record.bytes, sizeof record.bytes) != 0) {
    fail("the record differs between memory and a descriptor");
  }
  if (read != (found == 1 ? tuneweld::BANK_OK : tuneweld::BANK_NOT_FOUND)) {
    fail("read_instrument disagrees with find_instrument");
  }
  // The same name in an instrument change's field, whatever bytes follow it.
  const uint8_t* parameters = tuneweld::instrument_parameters(instrument_change(name, filler), bank);
  if ((parameters != nullptr) != (read == tuneweld::BANK_OK) ||
      (parameters != nullptr &&
       std::memcmp(parameters, record.parameters(), tuneweld::InstrumentRecord::PARAMETER_COUNT) != 0)) {
    fail("an instrument change naming \"" + std::string(name) + "\" gets another answer than the name");
  }
  if (read == tuneweld::BANK_OK) {
    const std::vector<uint8_t> expected = view.record(record_index);
    if (std::memcmp(record.bytes, expected.data(), expected.size()) != 0) fail("wrong record bytes");
  } else {
    for (uint8_t byte : record.bytes) {
      if (byte != 0x5A) fail("a name not found changed the record buffer");
    }
  }
}

// The bank moved into a sparse file: its header at the start with both
// offsets moved on by `base`, and all its bytes again at `base`, the file
// ending where they do. Every place the search and the records can reach
// then lies `base` further on, over the same bytes, as long as none of them
// wraps past 2^32 in either file: -1 (no file made) when one could.
int moved_descriptor(const std::vector<uint8_t>& bytes, const BankView& view, uint32_t base) {
  const uint64_t farthest = std::max(view.names_offset, view.data_offset) + uint64_t{0xFFFF} + 30;
  if (uint64_t{base} + farthest >= (uint64_t{1} << 32)) return -1;
  std::vector<uint8_t> header(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(bytes.size(), 28)));
  header.resize(28, 0);
  for (std::size_t field : {std::size_t{12}, std::size_t{16}}) {
    const uint32_t moved = u32_at(header, field) + base;
    for (std::size_t i = 0; i < 4; ++i) header[field + i] = static_cast<uint8_t>(moved >> (8 * i));
  }
  const int descriptor = fuzz_input::sparse_descriptor({{0, &header}, {base, &bytes}}, uint64_t{base} + bytes.size());
  if (descriptor < 0) fail("no sparse file in memory could be made");
  return descriptor;
}

// Where the bank lies in the file does not change any answer.
void check_moved(std::string_view name, tuneweld::BankHandle& bank, tuneweld::BankHandle& moved, uint32_t base) {
  uint16_t record_index = 0xBEEF;
  uint16_t moved_record_index = 0xBEEF;
  const int found = tuneweld::find_instrument(name, bank, record_index);
  if (tuneweld::find_instrument(name, moved, moved_record_index) != found || moved_record_index != record_index) {
    fail("the search for \"" + std::string(name) + "\" differs in the bank moved to byte " + std::to_string(base));
  }
  tuneweld::InstrumentRecord record{};
  tuneweld::InstrumentRecord moved_record{};
  if (tuneweld::read_instrument(name, record, bank) != tuneweld::read_instrument(name, moved_record, moved) ||
      std::memcmp(record.bytes, moved_record.bytes, sizeof record.bytes) != 0) {
    fail("the record of \"" + std::string(name) + "\" differs in the bank moved to byte " + std::to_string(base));
  }
}

// Where the moved banks begin: just below 2^31, so that items straddle it,
// and at 3 GiB.
constexpr uint32_t MOVED_TO[] = {0x7FFFFFFA, 0xC0000002};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz_input::BankSearchInput input = fuzz_input::split_bank_search(data, size);
  const BankView view(input.bank);

  tuneweld::BankHandle bank;
  const int16_t opened = tuneweld::open_bank(platform::File::in_memory(input.bank), bank);
  const bool signed_bank = input.bank.size() >= 8 && std::memcmp(input.bank.data() + 2, "KOVEX-", 6) == 0;
  if (opened != (signed_bank ? tuneweld::BANK_OK : tuneweld::BANK_NOT_A_BANK)) {
    fail("open_bank gave " + std::to_string(opened) + " for a file " + (signed_bank ? "with" : "without") +
         " the signature");
  }
  tuneweld::BankHandle same_bank;
  if (tuneweld::open_bank(platform::File::adopt(memory_descriptor(input.bank)), same_bank) != opened) {
    fail("open_bank differs between memory and a descriptor");
  }
  if (opened != tuneweld::BANK_OK) return 0;

  // The input's own name field, bytes after the name's end included.
  uint8_t field[tuneweld::NAME_FIELD_SIZE] = {};
  std::memcpy(field, data, std::min(size, sizeof field));
  const Searched searched(view);
  check_search(input.name, field, view, searched, bank, same_bank);
  // Some of the names the list itself holds.
  const std::size_t listed = std::min<std::size_t>(searched.readable.size(), 8);
  for (std::size_t i = 0; i < listed; ++i) {
    check_search(searched.readable[i].name, field, view, searched, bank, same_bank);
  }
  for (const uint32_t base : MOVED_TO) {
    const int descriptor = moved_descriptor(input.bank, view, base);
    if (descriptor < 0) continue;
    tuneweld::BankHandle moved;
    if (tuneweld::open_bank(platform::File::adopt(descriptor), moved) != tuneweld::BANK_OK) {
      fail("the bank moved to byte " + std::to_string(base) + " did not open");
    }
    check_moved(input.name, bank, moved, base);
    for (std::size_t i = 0; i < listed; ++i) check_moved(searched.readable[i].name, bank, moved, base);
    if (tuneweld::close_bank(moved) != 0) fail("closing a moved bank failed");
  }
  if (tuneweld::close_bank(bank) != 0 || tuneweld::close_bank(same_bank) != 0) fail("closing a bank failed");
  return 0;
}
