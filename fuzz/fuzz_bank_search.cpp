// The bank alone: bank bytes from the fuzz input opened from memory and
// searched for a name from the input and for the names the bank itself lists.
// Besides staying within its buffers, the search must give the answer of a
// probe-by-probe reference search over the bytes, must only ever report an
// entry that holds the name, must find every name of a fully readable, sorted
// list, and must hand out the record that the entry names. A second handle
// on the same bytes, through a descriptor of a file in memory (memfd, the
// program's own descriptor path with its read cache), must answer the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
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

  // Offsets are the header's offset plus a 16-bit product of index and size.
  static uint64_t place(uint32_t base, uint16_t index, uint16_t size) {
    return static_cast<uint32_t>(base + static_cast<uint16_t>(index * size));
  }

  struct Entry {
    bool readable = false;
    uint16_t record_index = 0;
    std::string_view name;
  };
  Entry entry(uint16_t index) const {
    const uint64_t at = place(names_offset, index, 12);
    if (at + 12 > bytes.size()) return {};
    const char* field = reinterpret_cast<const char*>(bytes.data() + at + 3);
    std::size_t length = 0;
    while (length < 9 && field[length] != 0) ++length;
    return {true, u16_at(bytes, static_cast<std::size_t>(at)), {field, length}};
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
      const BankView::Entry e = view.entry(static_cast<uint16_t>(i));
      if (!e.readable) {
        all_readable = false;
        continue;
      }
      if (all_readable && !readable.empty() && tuneweld::compare_names(readable.back().name, e.name) > 0) {
        sorted = false;
      }
      readable.push_back(e);
    }
  }
};

// The search as the bank format defines it, probe by probe, over the bytes
// themselves: the exact answer for any bank, sorted or not. A probe that
// reads no whole entry repeats the verdict before it; with none before it,
// the name is not found.
int reference_find(std::string_view name, const BankView& view, uint16_t& record_index) {
  int32_t low = 0;
  int32_t high = static_cast<int32_t>(view.search_count) - 1;
  BankView::Entry held;
  int verdict = 0;
  do {
    const int32_t sum = low + high;
    const int32_t probe = sum >= 0 ? sum / 2 : -((-sum + 1) / 2);  // rounded down
    const auto index = static_cast<uint16_t>(probe);
    const BankView::Entry e = index < view.entry_count ? view.entry(index) : BankView::Entry{};
    if (e.readable) {
      held = e;
      verdict = tuneweld::compare_names(name, e.name);
    } else if (!held.readable) {
      return 0;
    }
    if (verdict == 0) {
      record_index = held.record_index;
      return 1;
    }
    if (verdict < 0) {
      high = probe - 1;
    } else {
      low = probe + 1;
    }
  } while (low <= high);
  return 0;
}

// A descriptor of a file in memory holding `bytes`.
int memory_descriptor(const std::vector<uint8_t>& bytes) {
  const int descriptor = fuzz_input::memory_descriptor(bytes);
  if (descriptor < 0) fail("no file in memory could be made");
  return descriptor;
}

void check_search(std::string_view name, const BankView& view, const Searched& searched,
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
    if (tuneweld::compare_names(name, e.name) == 0) {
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
  if (read == tuneweld::BANK_OK) {
    const std::vector<uint8_t> expected = view.record(record_index);
    if (std::memcmp(record.bytes, expected.data(), expected.size()) != 0) fail("wrong record bytes");
  } else {
    for (uint8_t byte : record.bytes) {
      if (byte != 0x5A) fail("a name not found changed the record buffer");
    }
  }
}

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

  const Searched searched(view);
  check_search(input.name, view, searched, bank, same_bank);
  // Some of the names the list itself holds.
  const std::size_t listed = std::min<std::size_t>(searched.readable.size(), 8);
  for (std::size_t i = 0; i < listed; ++i) check_search(searched.readable[i].name, view, searched, bank, same_bank);
  if (tuneweld::close_bank(bank) != 0 || tuneweld::close_bank(same_bank) != 0) fail("closing a bank failed");
  return 0;
}
