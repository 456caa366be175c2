// The 9-byte name field: the name it holds, its keys made eight bytes at a
// time against the same keys made byte by byte, the order of the bank's keys
// and the printable form of a name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/name_field.h"

namespace {

using namespace std::string_literals;
using tuneweld::NAME_FIELD_SIZE;
using tuneweld::NameKey;

struct Field {
  uint8_t bytes[NAME_FIELD_SIZE];
};

// A field from 9 bytes written out.
Field field_of(const std::string& nine) {
  EXPECT_EQ(nine.size(), NAME_FIELD_SIZE);
  Field field{};
  std::memcpy(field.bytes, nine.data(), std::min(nine.size(), NAME_FIELD_SIZE));
  return field;
}

std::string key_text(const NameKey& key) {
  char text[40];
  std::snprintf(text, sizeof text, "%016llx %02x", static_cast<unsigned long long>(key.first), key.last);
  return text;
}

// Both keys of `field`, made eight bytes at a time, against the plain loop.
void expect_keys_as_plain(const Field& field, const char* what) {
  const NameKey exact = tuneweld::exact_field_key(field.bytes);
  const NameKey plain_exact = tuneweld::plain_exact_field_key(field.bytes);
  ASSERT_TRUE(exact == plain_exact) << what << ": exact " << key_text(exact) << ", plainly " << key_text(plain_exact);
  const NameKey folded = tuneweld::field_key(field.bytes);
  const NameKey plain_folded = tuneweld::plain_field_key(field.bytes);
  ASSERT_TRUE(folded == plain_folded) << what << ": folded " << key_text(folded) << ", plainly "
                                      << key_text(plain_folded);
}

std::string bytes_text(const Field& field) {
  std::string text;
  for (uint8_t byte : field.bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x ", byte);
    text += hex;
  }
  return text;
}

// ---------------------------------------------------------------------------
// The name a field holds, and its keys written out

TEST(NameField, TheNameEndsAtTheFirstZeroOrTheFieldsEnd) {
  struct Case {
    std::string field;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"PIANO1\0\0\0"s, "PIANO1"},
      {"piano1\0\xFF\xFF"s, "piano1"},  // what follows the end is not the name's
      {"ABCDEFGHI", "ABCDEFGHI"},       // no zero: the whole field
      {"\0BCDEFGHI"s, ""},
      {"ABCDEFGH\0"s, "ABCDEFGH"},
      {"A\0C\0EFGHI"s, "A"},
      {"\xFF\x80\x01 \x7F\t\xC1\xE9!", "\xFF\x80\x01 \x7F\t\xC1\xE9!"},  // any other byte belongs to it
  };
  for (const Case& c : cases) {
    const Field field = field_of(c.field);
    const std::string_view name = tuneweld::bounded_name(field.bytes);
    EXPECT_EQ(name, c.name) << bytes_text(field);
    EXPECT_EQ(static_cast<const void*>(name.data()), static_cast<const void*>(field.bytes)) << "a view of the field";
  }
}

// The keys in figures, so that the byte order and the fold are checked
// against more than the plain loop that the fast keys are tested against.
TEST(NameField, KeysHoldTheNamesBytesByteZeroHighestAndZeroAfterTheEnd) {
  struct Case {
    std::string field;
    NameKey exact;
    NameKey folded;
  };
  const std::vector<Case> cases = {
      {"\0\0\0\0\0\0\0\0\0"s, {0, 0}, {0, 0}},
      {"Piano1\0\xFF\xFF"s, {0x5069616E6F310000, 0}, {0x7069616E6F310000, 0}},
      {"PIANO1\0AB"s, {0x5049414E4F310000, 0}, {0x7069616E6F310000, 0}},
      {"ABCDEFGHI", {0x4142434445464748, 0x49}, {0x6162636465666768, 0x69}},
      {"abcdefgh\0"s, {0x6162636465666768, 0}, {0x6162636465666768, 0}},
      {"\0BCDEFGHI"s, {0, 0}, {0, 0}},
      {"ABCDEFGH\xC1", {0x4142434445464748, 0xC1}, {0x6162636465666768, 0xC1}},
      // Only A to Z fold: not their neighbours, nor the same with the high bit set.
      {"@[`{\xC1\xDA\xE1\xFAZ", {0x405B607BC1DAE1FA, 0x5A}, {0x405B607BC1DAE1FA, 0x7A}},
      {"\x80\x01\0\x01\x80\0\0\0\0"s, {0x8001000000000000, 0}, {0x8001000000000000, 0}},
  };
  for (const Case& c : cases) {
    const Field field = field_of(c.field);
    EXPECT_EQ(key_text(tuneweld::exact_field_key(field.bytes)), key_text(c.exact)) << bytes_text(field);
    EXPECT_EQ(key_text(tuneweld::plain_exact_field_key(field.bytes)), key_text(c.exact)) << bytes_text(field);
    EXPECT_EQ(key_text(tuneweld::field_key(field.bytes)), key_text(c.folded)) << bytes_text(field);
    EXPECT_EQ(key_text(tuneweld::plain_field_key(field.bytes)), key_text(c.folded)) << bytes_text(field);
  }
}

// ---------------------------------------------------------------------------
// The keys made eight bytes at a time against the plain loop

// Every byte value at every place, the rest of the field filled with bytes
// that sit at the edges of what the zero test and the fold look at.
TEST(NameField, KeysOfEveryByteAtEveryPlaceAreThePlainLoops) {
  for (int filler : {0x00, 0x01, 0x40, 0x41, 0x5A, 0x5B, 0x61, 0x7A, 0x7F, 0x80, 0x81, 0xC1, 0xDA, 0xFF}) {
    for (std::size_t at = 0; at < NAME_FIELD_SIZE; ++at) {
      for (int value = 0; value < 256; ++value) {
        Field field;
        std::memset(field.bytes, filler, sizeof field.bytes);
        field.bytes[at] = static_cast<uint8_t>(value);
        const std::string what = "byte " + std::to_string(value) + " at " + std::to_string(at) + ", filler " +
                                 std::to_string(filler);
        expect_keys_as_plain(field, what.c_str());
        if (HasFatalFailure()) return;
      }
    }
  }
}

// A zero at each place, with every byte value after it and before it: the
// bytes next to a zero are where a borrow of the zero test would show.
TEST(NameField, KeysOfAZeroAtEachPlaceAreThePlainLoops) {
  for (std::size_t zero = 0; zero < NAME_FIELD_SIZE; ++zero) {
    for (int value = 0; value < 256; ++value) {
      for (int others : {0x01, 0x41, 0x80, 0xFF}) {
        Field field;
        std::memset(field.bytes, others, sizeof field.bytes);
        field.bytes[zero] = 0;
        if (zero + 1 < NAME_FIELD_SIZE) field.bytes[zero + 1] = static_cast<uint8_t>(value);
        if (zero > 0) field.bytes[zero - 1] = static_cast<uint8_t>(value);
        expect_keys_as_plain(field, bytes_text(field).c_str());
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Random fields: bytes mostly from those that matter to the zero test and
// the fold, some of any value, and some fields holding two zeros.
TEST(NameField, KeysOfRandomFieldsAreThePlainLoops) {
  const std::vector<uint8_t> edges = {0x00, 0x01, 0x40, 0x41, 0x42, 0x59, 0x5A, 0x5B, 0x60, 0x61,
                                      0x7A, 0x7B, 0x7F, 0x80, 0x81, 0xC0, 0xC1, 0xDA, 0xDB, 0xFF};
  std::mt19937_64 random(20240611);
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::uniform_int_distribution<std::size_t> edge(0, edges.size() - 1);
  std::uniform_int_distribution<int> coin(0, 3);
  for (int round = 0; round < 500000; ++round) {
    Field field;
    for (uint8_t& byte : field.bytes) {
      byte = coin(random) == 0 ? static_cast<uint8_t>(any_byte(random)) : edges[edge(random)];
    }
    expect_keys_as_plain(field, bytes_text(field).c_str());
    if (HasFatalFailure()) return;
  }
}

// ---------------------------------------------------------------------------
// The bank's order of names

// The bank's list is sorted, and searched, by the folded keys: capitals as
// lower case, bytes unsigned, a name that ends first sorting first.
TEST(NameField, FoldedKeysOrderNamesAsTheBanksListIsSorted) {
  struct Case {
    std::string a;
    std::string b;
    int sign;  // of a against b
  };
  const std::vector<Case> cases = {
      {"piano1", "PIANO1", 0},
      {"Piano1", "pIANO1", 0},
      {"", "", 0},
      {"AB", "ABC", -1},  // a name that ends first sorts first
      {"", "A", -1},
      {"ABCDEFGH", "ABCDEFGHI", -1},  // also when only the ninth byte is left
      {"ABCDEFGHI", "abcdefghi", 0},
      {"ABCDEFGHA", "abcdefghB", -1},
      {"A_B", "AAB", -1},  // the underscore (95) sorts before every letter (97..122)
      {"_", "a", -1},
      {"Z", "_", 1},
      {"[", "A", -1},  // 91..96 lie between Z and a: before the letters
      {"`", "a", -1},
      {"9", "A", -1},
      {" ", "0", -1},
      {"{", "z", 1},  // 123 and above sort after the letters
      {"\xC0", "z", 1},  // bytes are unsigned
      {"\xC0", "\x7F", 1},
      {"\x01", "", 1},
      {"BASS", "bassoon", -1},
  };
  for (const Case& c : cases) {
    const std::optional<NameKey> a = tuneweld::name_key(c.a);
    const std::optional<NameKey> b = tuneweld::name_key(c.b);
    ASSERT_TRUE(a && b) << '"' << c.a << "\" vs \"" << c.b << '"';
    const auto order = *a <=> *b;
    EXPECT_EQ((order > 0) - (order < 0), c.sign) << '"' << c.a << "\" vs \"" << c.b << '"';
    const auto reverse = *b <=> *a;
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign) << '"' << c.b << "\" vs \"" << c.a << '"';
  }
}

// A name from the command line or a map gets the key of a field holding it,
// and one that no field can hold gets none.
TEST(NameField, ANamesKeyIsThatOfAFieldHoldingIt) {
  for (const std::string& name : {""s, "piano1"s, "PIANO1"s, "ABCDEFGHI"s, "\xFF\x80"s, "a b"s}) {
    Field field;
    std::memset(field.bytes, 0xA5, sizeof field.bytes);
    std::memcpy(field.bytes, name.data(), name.size());
    if (name.size() < NAME_FIELD_SIZE) field.bytes[name.size()] = 0;
    const std::optional<NameKey> key = tuneweld::name_key(name);
    ASSERT_TRUE(key.has_value()) << name;
    EXPECT_EQ(key_text(*key), key_text(tuneweld::field_key(field.bytes))) << name;
  }
  for (const std::string& name : {"ABCDEFGHIJ"s, "PIANO1\0"s, "\0"s, "A\0B"s}) {
    EXPECT_FALSE(tuneweld::name_key(name).has_value()) << name.size() << " bytes";
  }
}

// ---------------------------------------------------------------------------
// The printable form

TEST(Printable, ShowsPrintableAsciiAndEscapesEverythingElse) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"PIANO1", "PIANO1"},
      {"sax 1 ~!", "sax 1 ~!"},
      {"a\"b", "a\\\"b"},
      {"a\\b", "a\\\\b"},
      {"\\x41", "\\\\x41"},  // a name that looks escaped is not taken for one
      {"\x1B[31mRED", "\\x1b[31mRED"},
      {"A\0B"s, "A\\x00B"},
      {"\t\n\r", "\\x09\\x0a\\x0d"},
      {"\x7F", "\\x7f"},
      {"\x85\x9B", "\\x85\\x9b"},          // C1 controls as single bytes
      {"\xC2\x85\xC2\x9B", "\\xc2\\x85\\xc2\\x9b"},  // and in UTF-8
      {"\xE9T\xE9", "\\xe9T\\xe9"},        // Latin-1, not UTF-8
      {"\xC3\xA9t\xC3\xA9", "\\xc3\\xa9t\\xc3\\xa9"},  // valid UTF-8 is escaped too
      {"\xFF\x80", "\\xff\\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(tuneweld::printable(c.bytes), c.shown) << c.shown;
}

TEST(Printable, EveryByteAloneAndInsideAName) {
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    std::string expected;
    if (value == '"' || value == '\\') {
      expected = std::string("\\") + byte;
    } else if (value >= 0x20 && value <= 0x7E) {
      expected = std::string(1, byte);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", value);
      expected = hex;
    }
    EXPECT_EQ(tuneweld::printable(std::string(1, byte)), expected) << value;
    EXPECT_EQ(tuneweld::printable("A"s + byte + "z"), "A" + expected + "z") << value;
  }
}

// What is shown can be read back to the bytes it shows: no two names are
// shown alike, and nothing outside 0x20 to 0x7E is ever shown.
TEST(Printable, RandomNamesAreShownUnambiguouslyInPrintableAscii) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::uniform_int_distribution<std::size_t> length(0, 12);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes(length(random), '\0');
    for (char& c : bytes) c = static_cast<char>(any_byte(random));
    const std::string shown = tuneweld::printable(bytes);
    std::string read_back;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const auto c = static_cast<unsigned char>(shown[i]);
      ASSERT_TRUE(c >= 0x20 && c <= 0x7E) << shown;
      if (c != '\\') {
        ASSERT_NE(c, '"') << shown;
        read_back += shown[i];
        continue;
      }
      ASSERT_LT(i + 1, shown.size()) << shown;
      if (shown[i + 1] == 'x') {
        ASSERT_LE(i + 4, shown.size()) << shown;
        read_back += static_cast<char>(std::stoi(shown.substr(i + 2, 2), nullptr, 16));
        i += 3;
      } else {
        ASSERT_TRUE(shown[i + 1] == '"' || shown[i + 1] == '\\') << shown;
        read_back += shown[i + 1];
        i += 1;
      }
    }
    ASSERT_EQ(read_back, bytes) << shown;
  }
}

}  // namespace
