// The 9-byte instrument name field of songs and banks: the name it holds and
// its keys; and the one form in which every message shows a name from a file.
//
// A name ends at the first zero byte of its field, or at the field's end
// when the file gave it none; what follows its end is not part of it. A name
// is a DOS-era byte string: only the ASCII letters have a case.
#pragma once

#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/letter_case.h"

namespace tuneweld {

inline constexpr std::size_t NAME_FIELD_SIZE = 9;

// The name a 9-byte field holds: its bytes up to the first zero, at most 9.
inline std::string_view bounded_name(const uint8_t* field) {
  const char* text = reinterpret_cast<const char*>(field);
  std::size_t length = 0;
  while (length < NAME_FIELD_SIZE && text[length] != '\0') ++length;
  return {text, length};
}

// A name as one number of 9 bytes, big-endian: its bytes, zero after its
// end. A name holds no zero byte, so two names are equal exactly when their
// keys are, and comparing keys compares the names byte by byte, unsigned, a
// name that ends first sorting first (it has a zero where the other goes on).
struct NameKey {
  uint64_t first = 0;  // bytes 0 to 7, byte 0 the highest
  uint8_t last = 0;    // byte 8
  auto operator<=>(const NameKey&) const = default;
};

// The key of the name in `field`, its bytes as they are, made eight bytes at
// a time, without a loop over the name. Inline: every instrument change of a
// song makes one.
inline NameKey exact_field_key(const uint8_t* field) {
  constexpr uint64_t ONES = 0x0101010101010101ull;
  constexpr uint64_t LOW7 = 0x7F * ONES;
  // Bytes 0 to 7, byte 0 the highest: written out whole, so that the
  // compiler makes it one load.
  uint64_t first = uint64_t{field[0]} << 56 | uint64_t{field[1]} << 48 | uint64_t{field[2]} << 40 |
                   uint64_t{field[3]} << 32 | uint64_t{field[4]} << 24 | uint64_t{field[5]} << 16 |
                   uint64_t{field[6]} << 8 | uint64_t{field[7]};
  uint8_t last = field[8];
  // The high bit of every zero byte, and nothing else (no carry crosses a
  // byte): the name ends at the highest of them, and every byte from there
  // on counts as zero.
  const uint64_t zero = ~(((first & LOW7) + LOW7) | first | LOW7);
  if (zero != 0) {
    first &= ~(~uint64_t{0} >> std::countl_zero(zero));
    last = 0;
  }
  return {first, last};
}

// `key` with its capital letters folded to lower case: the key by which the
// bank's name list is sorted and searched.
inline NameKey folded_key(NameKey key) {
  constexpr uint64_t ONES = 0x0101010101010101ull;
  constexpr uint64_t LOW7 = 0x7F * ONES;
  constexpr uint64_t HIGH = 0x80 * ONES;
  // The high bit of every byte from 'A' to 'Z' (each low 7 bits plus a
  // constant below 0x80 stays within its byte); setting bit 5 folds it.
  const uint64_t low = key.first & LOW7;
  const uint64_t from_a = low + (0x80 - 'A') * ONES;
  const uint64_t past_z = low + (0x80 - 'Z' - 1) * ONES;
  const uint64_t capital = from_a & ~past_z & ~key.first & HIGH;
  return {key.first | capital >> 2, lower_letter(key.last)};
}

// The bank's key of the name in `field`: capitals folded to lower case.
inline NameKey field_key(const uint8_t* field) { return folded_key(exact_field_key(field)); }

// The bank's key of `name`; none when no name field can hold it (more than
// 9 bytes, or a zero byte inside), so that it equals no entry of any bank.
std::optional<NameKey> name_key(std::string_view name);

// The keys of the name in `field` made byte by byte, plainly: what
// exact_field_key and field_key must give. For the tests only.
NameKey plain_exact_field_key(const uint8_t* field);
NameKey plain_field_key(const uint8_t* field);

// `bytes` as every message shows a name from a file: bytes 0x20 to 0x7E as
// they are, but `"` as \" and `\` as \\; every other byte (controls, DEL,
// bytes from 0x80 on, so C1 controls and whatever is not UTF-8) as \x and
// two lower-case hexadecimal digits. No byte reaches a terminal as one it
// would obey.
std::string printable(std::string_view bytes);

}  // namespace tuneweld
