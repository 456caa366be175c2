// The instrument bank: opening, the binary search on the file and reading a
// record, on banks made by the fixture builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "fixture/bank_builder.h"
#include "fixture/files.h"
#include "fixture/song_builder.h"

namespace {

using tuneweld::BankHandle;
using tuneweld::InstrumentRecord;

// A bank held in memory and opened through the real open_bank.
class MemoryBank {
 public:
  explicit MemoryBank(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
    opened_ = tuneweld::open_bank(platform::File::in_memory(bytes_), handle_);
  }
  explicit MemoryBank(const fixture::Bank& bank) : MemoryBank(bank.bytes()) {}
  MemoryBank(const MemoryBank&) = delete;
  MemoryBank& operator=(const MemoryBank&) = delete;

  int16_t opened() const { return opened_; }
  BankHandle& handle() { return handle_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

  // 1 and the record index, or 0 and `kNone`.
  static constexpr int kNone = -1;
  int find(const std::string& name) {
    uint16_t record_index = 0xBEEF;
    const int found = tuneweld::find_instrument(name, handle_, record_index);
    if (found == 0) {
      EXPECT_EQ(record_index, 0xBEEF) << "the output is written only when found";
      return kNone;
    }
    EXPECT_EQ(found, 1);
    return record_index;
  }

 private:
  std::vector<uint8_t> bytes_;
  BankHandle handle_;
  int16_t opened_ = 0;
};

std::vector<uint8_t> record_of(const fixture::Parameters& parameters) {
  // The fixture's two leading record bytes, then the parameters.
  std::vector<uint8_t> record(InstrumentRecord::SIZE);
  record[0] = 0x0F;
  record[1] = 0xF0;
  std::copy(parameters.begin(), parameters.end(), record.begin() + 2);
  return record;
}

std::vector<uint8_t> bytes_of(const InstrumentRecord& record) {
  return {record.bytes, record.bytes + InstrumentRecord::SIZE};
}

std::size_t open_descriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

fixture::Bank three_instruments() {
  fixture::Bank bank;
  bank.instruments = {{"PIANO1", fixture::parameters(1)},
                      {"FLUTE", fixture::parameters(2)},
                      {"BASS", fixture::parameters(3)}};
  return bank;
}

// ---------------------------------------------------------------------------
// open_bank and close_bank

constexpr std::size_t WHOLE = static_cast<std::size_t>(-1);

struct OpenCase {
  const char* label;
  std::string signature;
  std::size_t keep;  // bytes of the file kept; WHOLE keeps them all
  int16_t expected;
};

void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.label; }

class OpenBank : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenBank, ChecksTheSignatureAndClosesWhatItRejects) {
  const OpenCase& c = GetParam();
  fixture::Bank bank = three_instruments();
  bank.signature = c.signature;
  std::vector<uint8_t> bytes = bank.bytes();
  if (c.keep != WHOLE) bytes = fixture::cut(bytes, c.keep);
  fixture::TempDir dir;
  dir.write("BANK.BNK", bytes);

  BankHandle handle;
  const std::size_t before = open_descriptors();
  EXPECT_EQ(tuneweld::open_bank(dir.at("BANK.BNK"), 0, handle), c.expected);
  if (c.expected == tuneweld::BANK_OK) {
    EXPECT_TRUE(handle.is_open());
    for (std::size_t i = 0; i < tuneweld::BankHeader::SIZE; ++i) {
      EXPECT_EQ(handle.header.bytes[i], i < bytes.size() ? bytes[i] : 0) << "header byte " << i;
    }
    EXPECT_EQ(open_descriptors(), before + 1);
    EXPECT_EQ(tuneweld::close_bank(handle), 0);
    EXPECT_FALSE(handle.is_open());
  } else {
    EXPECT_FALSE(handle.is_open());
    for (uint8_t b : handle.header.bytes) EXPECT_EQ(b, 0) << "the handle is not written";
  }
  EXPECT_EQ(open_descriptors(), before) << "no file may stay open";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenBank,
    ::testing::Values(OpenCase{"good", "KOVEX-", WHOLE, tuneweld::BANK_OK},
                      OpenCase{"lower_case_signature", "kovex-", WHOLE, tuneweld::BANK_NOT_A_BANK},
                      OpenCase{"one_letter_lower", "KOVEx-", WHOLE, tuneweld::BANK_NOT_A_BANK},
                      OpenCase{"last_byte_differs", "KOVEX_", WHOLE, tuneweld::BANK_NOT_A_BANK},
                      OpenCase{"zero_inside_signature", std::string("KOV\0X-", 6), WHOLE,
                               tuneweld::BANK_NOT_A_BANK},
                      // A header cut short reads zeros where the file ends.
                      OpenCase{"short_file_holding_the_signature", "KOVEX-", 8, tuneweld::BANK_OK},
                      OpenCase{"short_file_cutting_the_signature", "KOVEX-", 7, tuneweld::BANK_NOT_A_BANK},
                      OpenCase{"one_byte_file", "KOVEX-", 1, tuneweld::BANK_NOT_A_BANK},
                      OpenCase{"empty_file", "KOVEX-", 0, tuneweld::BANK_NOT_A_BANK}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(OpenBank, ShortHeaderKeepsZerosWhereTheFileEnds) {
  // 16 bytes: the signature, the counts and the names offset, no data offset.
  MemoryBank bank(fixture::cut(three_instruments().bytes(), 16));
  ASSERT_EQ(bank.opened(), tuneweld::BANK_OK);
  EXPECT_EQ(bank.handle().header.search_count(), 3);
  EXPECT_EQ(bank.handle().header.names_offset(), 28u);
  EXPECT_EQ(bank.handle().header.data_offset(), 0u);
}

TEST(OpenBank, MissingFileAnswersCannotOpen) {
  fixture::TempDir dir;
  BankHandle handle;
  EXPECT_EQ(tuneweld::open_bank(dir.at("NONE.BNK"), 0, handle), tuneweld::BANK_CANNOT_OPEN);
  EXPECT_FALSE(handle.is_open());
}

TEST(OpenBank, FailureLeavesAnOpenBankAsItWas) {
  fixture::TempDir dir;
  fixture::Bank good = three_instruments();
  fixture::Bank wrong = three_instruments();
  wrong.signature = "kovex-";
  wrong.instruments[0].name = "ORGAN";
  dir.write("GOOD.BNK", good.bytes());
  dir.write("WRONG.BNK", wrong.bytes());

  BankHandle handle;
  ASSERT_EQ(tuneweld::open_bank(dir.at("GOOD.BNK"), 0, handle), tuneweld::BANK_OK);
  EXPECT_EQ(tuneweld::open_bank(dir.at("WRONG.BNK"), 0, handle), tuneweld::BANK_NOT_A_BANK);
  EXPECT_EQ(tuneweld::open_bank(dir.at("NONE.BNK"), 0, handle), tuneweld::BANK_CANNOT_OPEN);
  ASSERT_TRUE(handle.is_open());
  uint16_t record_index = 0;
  EXPECT_EQ(tuneweld::find_instrument("PIANO1", handle, record_index), 1);
  EXPECT_EQ(tuneweld::find_instrument("ORGAN", handle, record_index), 0);
  EXPECT_EQ(tuneweld::close_bank(handle), 0);
}

TEST(CloseBank, ClosesTheFileAndMarksTheBankNotOpen) {
  MemoryBank bank(three_instruments());
  ASSERT_EQ(bank.opened(), tuneweld::BANK_OK);
  ASSERT_TRUE(bank.handle().is_open());
  EXPECT_EQ(tuneweld::close_bank(bank.handle()), 0);
  EXPECT_FALSE(bank.handle().is_open());
}

// ---------------------------------------------------------------------------
// find_instrument and read_instrument

TEST(FindInstrument, FindsEveryNameWithItsRecordAndNoOther) {
  fixture::Bank bank;
  const std::vector<std::string> names = {"ZITHER", "BASS1", "VIOLIN", "ORGAN", "PIANO1",
                                          "CELLO",  "HARP",  "FLUTE",  "A_TUBA", "TRUMPET"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    bank.instruments.push_back({names[i], fixture::parameters(static_cast<uint8_t>(i)),
                                static_cast<uint16_t>(20 - i)});
  }
  bank.instruments[3].used = 0;  // the flag is not looked at
  MemoryBank opened(bank);
  ASSERT_EQ(opened.opened(), tuneweld::BANK_OK);

  // In an order that sends the search down and up, repeatedly on one open bank.
  for (std::size_t pass = 0; pass < 2; ++pass) {
    for (std::size_t k = 0; k < names.size(); ++k) {
      const std::size_t i = pass == 0 ? k : names.size() - 1 - k;
      EXPECT_EQ(opened.find(names[i]), static_cast<int>(20 - i)) << names[i];
      InstrumentRecord record{};
      ASSERT_EQ(tuneweld::read_instrument(names[i], record, opened.handle()), tuneweld::BANK_OK);
      EXPECT_EQ(bytes_of(record), record_of(fixture::parameters(static_cast<uint8_t>(i)))) << names[i];
    }
  }

  // Below all, between neighbours, above all, a prefix and an extension.
  for (const char* absent : {"AAA", "A", "BASS", "BASS10", "DRUM", "PIANO", "PIANO12", "ZZZ", "ZITHERS", "~"}) {
    EXPECT_EQ(opened.find(absent), MemoryBank::kNone) << absent;
    InstrumentRecord record;
    std::memset(record.bytes, 0xAA, sizeof record.bytes);
    EXPECT_EQ(tuneweld::read_instrument(absent, record, opened.handle()), tuneweld::BANK_NOT_FOUND);
    for (uint8_t b : record.bytes) ASSERT_EQ(b, 0xAA) << "the buffer is not touched";
  }
}

// The search's answers are kept under each name's key: many names, looked
// up over and over in a shuffled order, with their case changed and
// interleaved with names the bank lacks, must each get the answer of their
// own search every time.
TEST(FindInstrument, KeptAnswersStayTrueForManyNames) {
  fixture::Bank bank;
  std::vector<std::string> listed;
  // Names built by appending: GCC 12 warns falsely on "N" + string.
  const auto spelled = [](const char* first, int number, const char* last) {
    std::string text = first;
    text += std::to_string(number);
    text += last;
    return text;
  };
  for (int i = 0; i < 2000; ++i) {
    listed.push_back(spelled("N", i * 7, ""));
    bank.instruments.push_back({listed.back(), fixture::parameters(static_cast<uint8_t>(i)),
                                static_cast<uint16_t>(i)});
  }
  MemoryBank opened(bank);
  ASSERT_EQ(opened.opened(), tuneweld::BANK_OK);

  // Listed names and, between them, names just beside them that are not.
  struct Sought {
    std::string name;
    int record_index;
  };
  std::vector<Sought> sought;
  for (int i = 0; i < 2000; ++i) {
    sought.push_back({listed[static_cast<std::size_t>(i)], i});
    sought.push_back({spelled("n", i * 7 + 1, ""), MemoryBank::kNone});
    sought.push_back({spelled("N", i * 7, "x"), MemoryBank::kNone});
  }
  uint64_t state = 12345;
  for (int pass = 0; pass < 3; ++pass) {
    for (std::size_t i = sought.size() - 1; i > 0; --i) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      std::swap(sought[i], sought[static_cast<std::size_t>(state >> 33) % (i + 1)]);
    }
    for (const Sought& s : sought) {
      std::string name = s.name;
      if (pass == 1) std::transform(name.begin(), name.end(), name.begin(), ::tolower);
      ASSERT_EQ(opened.find(name), s.record_index) << name << " in pass " << pass;
    }
  }
}

TEST(FindInstrument, FoldsTheCaseOfBothNames) {
  fixture::Bank bank;
  bank.instruments = {{"PIANO1"}, {"brass"}, {"Strings"}, {"ORGAN"}};
  MemoryBank opened(bank);
  for (const char* sought : {"piano1", "PIANO1", "Piano1", "BRASS", "brass", "strings", "STRINGS", "organ"}) {
    EXPECT_NE(opened.find(sought), MemoryBank::kNone) << sought;
  }
}

// The search relies on the folded order, where the underscore sorts before
// the letters; a list sorted with the underscore after them misleads it.
TEST(FindInstrument, UnderscoreSortsBeforeTheLetters) {
  struct Case {
    std::vector<std::string> list;  // in file order
    const char* sought;
    bool found;
  };
  const std::vector<Case> cases = {
      {{"A_B", "AA", "AB"}, "A_B", true},
      {{"A_B", "AA", "AB"}, "AA", true},
      {{"A_B", "AA", "AB"}, "AB", true},
      {{"AA", "AB", "A_B"}, "A_B", false},  // upper-case order: '_' after 'B'
      {{"AA", "AB", "A_B"}, "AA", true},
  };
  for (const Case& c : cases) {
    fixture::Bank bank;
    bank.sort_names = false;
    for (const std::string& name : c.list) bank.instruments.push_back({name});
    MemoryBank opened(bank);
    EXPECT_EQ(opened.find(c.sought) != MemoryBank::kNone, c.found)
        << c.sought << " in " << c.list[0] << "," << c.list[1] << "," << c.list[2];
  }
}

// Which entries a search reads, observed with an unsorted list: every entry
// holds a filler name on the side of the sought name that the search is
// driven to, except entry k, which holds the sought name. The search takes the
// same path whatever k is until it probes entry k, so the name is found
// exactly when entry k is among the entries probed.
struct ProbeCase {
  const char* label;
  uint16_t search_count;
  uint16_t entry_count;
  std::size_t entries_in_file;
  bool sought_above_all;
  std::set<std::size_t> probed;
};

void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.label; }

class Probes : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(Probes, FindTheNameExactlyAtTheProbedEntries) {
  const ProbeCase& c = GetParam();
  const std::string sought = c.sought_above_all ? "ZZZ" : "AAA";
  const std::string filler = c.sought_above_all ? "MMM" : "NNN";
  for (std::size_t k = 0; k < c.entries_in_file; ++k) {
    fixture::Bank bank;
    bank.sort_names = false;
    bank.search_count = c.search_count;
    bank.entry_count = c.entry_count;
    for (std::size_t i = 0; i < c.entries_in_file; ++i) {
      bank.instruments.push_back({i == k ? sought : filler, fixture::parameters(static_cast<uint8_t>(i))});
    }
    MemoryBank opened(bank);
    ASSERT_EQ(opened.opened(), tuneweld::BANK_OK);
    const bool expected = c.probed.count(k) != 0;
    EXPECT_EQ(opened.find(sought), expected ? static_cast<int>(k) : MemoryBank::kNone)
        << "sought name at entry " << k;
    EXPECT_EQ(opened.find(c.sought_above_all ? "ZZZZ" : "A"), MemoryBank::kNone);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Probes,
    ::testing::Values(
        ProbeCase{"above_all_of_ten", 10, 10, 10, true, {4, 7, 8, 9}},
        ProbeCase{"below_all_of_ten", 10, 10, 10, false, {4, 1, 0}},
        ProbeCase{"one_searched", 1, 2, 2, true, {0}},
        ProbeCase{"one_searched_below", 1, 2, 2, false, {0}},
        ProbeCase{"only_the_first_seven_searched", 7, 10, 10, true, {3, 5, 6}},
        // Probes 8 and 9 lie beyond entry_count: they read nothing, even
        // though the file holds those entries, and repeat the verdict "above".
        ProbeCase{"probes_beyond_entry_count", 10, 8, 10, true, {4, 7}},
        ProbeCase{"first_probe_is_the_last_entry", 20, 10, 12, false, {9, 4, 1, 0}},
        ProbeCase{"first_probe_the_last_entry_then_beyond", 20, 10, 12, true, {9}}),
    [](const auto& info) { return std::string(info.param.label); });

// With no entry read by the first probe there is nothing to compare against.
TEST(FindInstrument, NothingReadByTheFirstProbeMeansNotFound) {
  struct Case {
    uint16_t search_count;
    uint16_t entry_count;
  };
  for (const Case& c : {Case{0, 5}, Case{0, 0}, Case{11, 5}, Case{30, 5}, Case{5, 0}}) {
    fixture::Bank bank;
    bank.instruments = {{"BASS"}, {"CELLO"}, {"FLUTE"}, {"HARP"}, {"ORGAN"}};
    bank.search_count = c.search_count;
    bank.entry_count = c.entry_count;
    MemoryBank opened(bank);
    for (const auto& instrument : bank.instruments) {
      EXPECT_EQ(opened.find(instrument.name), MemoryBank::kNone)
          << instrument.name << " search_count " << c.search_count << " entry_count " << c.entry_count;
      InstrumentRecord record{};
      EXPECT_EQ(tuneweld::read_instrument(instrument.name, record, opened.handle()), tuneweld::BANK_NOT_FOUND);
    }
  }
}

TEST(FindInstrument, NamesBeyondSearchCountAreNotFound) {
  fixture::Bank bank;
  bank.instruments = {{"BASS"}, {"CELLO"}, {"FLUTE"}, {"HARP"}, {"ORGAN"}, {"PIANO"}};
  bank.search_count = 4;
  MemoryBank opened(bank);
  EXPECT_EQ(opened.find("HARP"), 3);
  EXPECT_EQ(opened.find("ORGAN"), MemoryBank::kNone);
  EXPECT_EQ(opened.find("PIANO"), MemoryBank::kNone);
}

// A 9-byte name fills its field with no zero byte; the byte after the field
// is the low byte of the next entry's record index, here 'J'.
TEST(FindInstrument, NineByteNameIsComparedWithinItsField) {
  fixture::Bank bank;
  bank.instruments = {{"ABCDEFGHI", fixture::parameters(1), 0}, {"B", fixture::parameters(2), 'J'}};
  MemoryBank opened(bank);
  ASSERT_EQ(opened.bytes()[28 + 12], 'J');
  EXPECT_EQ(opened.find("ABCDEFGHI"), 0);
  EXPECT_EQ(opened.find("abcdefghi"), 0);
  EXPECT_EQ(opened.find("ABCDEFGHIJ"), MemoryBank::kNone);
  EXPECT_EQ(opened.find("ABCDEFGH"), MemoryBank::kNone);
  EXPECT_EQ(opened.find("B"), 'J');
}

// An instrument change names its instrument in a 9-byte field: it gets the
// answer and the parameters of the name the field holds, up to its first
// zero.
TEST(ReadInstrument, InstrumentChangeGetsTheAnswerOfTheNameInItsField) {
  fixture::Bank bank;
  bank.instruments = {{"PIANO1", fixture::parameters(1)},  {"ABCDEFGHI", fixture::parameters(2)},
                      {"ABCDEFGH", fixture::parameters(3)}, {"\xC1" "BC", fixture::parameters(4)},
                      {"@[", fixture::parameters(5)},       {"Z", fixture::parameters(6)}};
  MemoryBank opened(bank);
  ASSERT_EQ(opened.opened(), tuneweld::BANK_OK);

  struct FieldCase {
    std::string field;  // the 9 bytes
    const char* name;   // of the instrument found, or null
  };
  using namespace std::string_literals;
  const std::vector<FieldCase> cases = {
      {"PIANO1\0\0\0"s, "PIANO1"},
      {"piano1\0\xFF\xFF"s, "PIANO1"},   // bytes after the end do not count
      {"pIaNo1\0ZZ"s, "PIANO1"},
      {"PIANO1X\0\0"s, nullptr},
      {"\0PIANO1\0\0"s, nullptr},        // an empty name
      {"ABCDEFGHI"s, "ABCDEFGHI"},        // no zero in the field
      {"abcdefghi"s, "ABCDEFGHI"},
      {"ABCDEFGH\0"s, "ABCDEFGH"},
      {"ABCDEFGH\0"s.substr(0, 8) + "j", nullptr},
      {"\xC1" "bc\0\0\0\0\0\0"s, "\xC1" "BC"},  // only A to Z have a case
      {"\xE1" "BC\0\0\0\0\0\0"s, nullptr},
      {"\xD0IANO1\0\0\0"s, nullptr},
      {"@[\0\0\0\0\0\0\0"s, "@["},           // just outside A to Z
      {"`{\0\0\0\0\0\0\0"s, nullptr},
      {"z\0\0\0\0\0\0\0\0"s, "Z"},
  };
  for (const FieldCase& c : cases) {
    ASSERT_EQ(c.field.size(), tuneweld::NAME_FIELD_SIZE);
    tuneweld::InstrumentEvent event{};
    std::memcpy(event.bytes + 2, c.field.data(), c.field.size());
    const uint8_t* parameters = tuneweld::instrument_parameters(event, opened.handle());
    if (c.name == nullptr) {
      EXPECT_EQ(parameters, nullptr) << c.field;
      continue;
    }
    ASSERT_NE(parameters, nullptr) << c.field;
    InstrumentRecord by_name;
    ASSERT_EQ(tuneweld::read_instrument(c.name, by_name, opened.handle()), tuneweld::BANK_OK);
    EXPECT_EQ(std::vector<uint8_t>(parameters, parameters + InstrumentRecord::PARAMETER_COUNT),
              std::vector<uint8_t>(by_name.parameters(), by_name.parameters() + InstrumentRecord::PARAMETER_COUNT))
        << c.field;
  }
}

void set_u32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
void set_u16(std::vector<uint8_t>& bytes, std::size_t at, uint16_t value) {
  for (int i = 0; i < 2; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// An entry's place is names_offset + index × 12, the product kept to 16 bits
// and the sum to 32. Either wrap can bring a probe to bytes that hold an
// entry, and the search must find it there.
TEST(FindInstrument, EntryPlacesWrapAt16And32Bits) {
  {
    SCOPED_TRACE("the sum wraps past 2^32 to the file's start");
    // names_offset 2^32 - 8: entry 0 lies at 2^32 - 8, past the file, entry 1
    // at 4 and entry 2 at 16, in the header, and entries 3 to 6 at 28 to 64,
    // where the builder wrote the list.
    fixture::Bank bank;
    bank.instruments = {{"ALTO", fixture::parameters(1), 40},
                        {"BASS", fixture::parameters(2), 41},
                        {"CELLO", fixture::parameters(3), 42},
                        {"DRUM", fixture::parameters(4), 43}};
    bank.search_count = 7;
    bank.entry_count = 7;
    std::vector<uint8_t> bytes = bank.bytes();
    set_u32(bytes, 12, 0xFFFFFFF8u);
    MemoryBank opened(bytes);
    ASSERT_EQ(opened.opened(), tuneweld::BANK_OK);
    EXPECT_EQ(opened.find("ALTO"), 40);
    EXPECT_EQ(opened.find("bass"), 41);
    EXPECT_EQ(opened.find("CELLO"), 42);
    EXPECT_EQ(opened.find("DRUM"), 43);
    EXPECT_EQ(opened.find("AAA"), MemoryBank::kNone);
  }
  {
    SCOPED_TRACE("the product wraps at 16 bits");
    // 10925 entries: the first probe, 5462, lies at 5462 × 12 mod 65536 = 8
    // bytes from names_offset, where the builder wrote the list's only entry.
    fixture::Bank bank;
    bank.instruments = {{"WRAP", fixture::parameters(1), 77}};
    bank.names_offset = 36;
    std::vector<uint8_t> bytes = bank.bytes();
    set_u32(bytes, 12, 28);
    set_u16(bytes, 8, 10925);
    set_u16(bytes, 10, 10925);
    MemoryBank opened(bytes);
    ASSERT_EQ(opened.opened(), tuneweld::BANK_OK);
    EXPECT_EQ(opened.find("WRAP"), 77);
    InstrumentRecord record{};
    EXPECT_EQ(tuneweld::read_instrument("WRAP", record, opened.handle()), tuneweld::BANK_OK);
  }
}

TEST(ReadInstrument, ReadsTheRecordTheEntryNamesNotTheEntrysPosition) {
  fixture::Bank bank;
  // Sorted, entry 3 is DRUM, whose record is record 7; record 3 is EBOW's.
  bank.instruments = {{"ALTO", fixture::parameters(10), 0},
                      {"BASS", fixture::parameters(11), 1},
                      {"CELLO", fixture::parameters(12), 2},
                      {"DRUM", fixture::parameters(13), 7},
                      {"EBOW", fixture::parameters(14), 3}};
  MemoryBank opened(bank);
  ASSERT_EQ(bank.entries()[3].name, "DRUM");
  const uint32_t data_offset = opened.handle().header.data_offset();
  ASSERT_EQ(data_offset, 28u + 5 * 12);

  InstrumentRecord record{};
  ASSERT_EQ(tuneweld::read_instrument("DRUM", record, opened.handle()), tuneweld::BANK_OK);
  const std::vector<uint8_t> at_210(opened.bytes().begin() + data_offset + 210,
                                    opened.bytes().begin() + data_offset + 240);
  EXPECT_EQ(bytes_of(record), at_210);
  EXPECT_EQ(bytes_of(record), record_of(fixture::parameters(13)));
  ASSERT_EQ(tuneweld::read_instrument("EBOW", record, opened.handle()), tuneweld::BANK_OK);
  EXPECT_EQ(bytes_of(record), record_of(fixture::parameters(14)));
}

TEST(ReadInstrument, RecordCutShortStillReadsWithZerosForTheMissingBytes) {
  fixture::Bank bank;
  bank.instruments = {{"BASS", fixture::parameters(1)}, {"CELLO", fixture::parameters(2)}};
  const std::vector<uint8_t> whole = bank.bytes();
  MemoryBank opened(fixture::cut(whole, whole.size() - 10));
  InstrumentRecord record;
  std::memset(record.bytes, 0xAA, sizeof record.bytes);
  ASSERT_EQ(tuneweld::read_instrument("CELLO", record, opened.handle()), tuneweld::BANK_OK);
  std::vector<uint8_t> expected = record_of(fixture::parameters(2));
  std::fill(expected.begin() + 20, expected.end(), 0);
  EXPECT_EQ(bytes_of(record), expected);
}

// An instrument change takes the parameters in place in the bank: where the
// file ends inside the record or before it, the missing bytes are 0.
TEST(ReadInstrument, InstrumentChangeReadsZerosWhereTheFileEnds) {
  fixture::Bank bank;
  // DRUM's record, far from the others, ends the file.
  bank.instruments = {{"BASS", fixture::parameters(1)}, {"DRUM", fixture::parameters(3), 1000}};
  const std::vector<uint8_t> whole = bank.bytes();
  const fixture::Parameters drum = fixture::parameters(3);
  const struct {
    std::size_t cut;   // bytes taken from the file's end
    std::size_t held;  // of DRUM's 28 parameters
  } cases[] = {{0, 28}, {10, 18}, {28, 0}, {29, 0}, {30, 0}, {45, 0}};
  for (const auto& c : cases) {
    MemoryBank opened(fixture::cut(whole, whole.size() - c.cut));
    tuneweld::InstrumentEvent event{};
    std::memcpy(event.bytes + 2, "DRUM", 4);
    const uint8_t* parameters = tuneweld::instrument_parameters(event, opened.handle());
    ASSERT_NE(parameters, nullptr) << "cut by " << c.cut;
    std::vector<uint8_t> expected(InstrumentRecord::PARAMETER_COUNT, 0);
    std::copy_n(drum.begin(), c.held, expected.begin());
    EXPECT_EQ(std::vector<uint8_t>(parameters, parameters + InstrumentRecord::PARAMETER_COUNT), expected)
        << "cut by " << c.cut;
  }
}

// A record position is data_offset + index × 30 with the product kept to 16
// bits: record 2185 (65550) lies at data_offset + 14, across records 0 and 1.
TEST(ReadInstrument, RecordPositionWrapsAt16Bits) {
  fixture::Bank bank;
  bank.instruments = {{"ALTO", fixture::parameters(1), 0},
                      {"BASS", fixture::parameters(2), 1},
                      {"CELLO", fixture::parameters(3), 2185}};
  MemoryBank opened(bank);
  InstrumentRecord record{};
  ASSERT_EQ(tuneweld::read_instrument("CELLO", record, opened.handle()), tuneweld::BANK_OK);
  const std::vector<uint8_t> first = record_of(fixture::parameters(1));
  const std::vector<uint8_t> second = record_of(fixture::parameters(2));
  std::vector<uint8_t> expected(first.begin() + 14, first.end());
  expected.insert(expected.end(), second.begin(), second.begin() + 14);
  EXPECT_EQ(bytes_of(record), expected);
}

}  // namespace
