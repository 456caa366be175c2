// The name field's keys made from a name or byte by byte, and the printable
// form of a name.
#include "common/name_field.h"

namespace tuneweld {

namespace {

NameKey plain_key(const uint8_t* field, bool fold) {
  NameKey key;
  bool ended = false;
  for (std::size_t i = 0; i < NAME_FIELD_SIZE; ++i) {
    ended = ended || field[i] == 0;
    const uint8_t byte = ended ? 0 : (fold ? lower_letter(field[i]) : field[i]);
    if (i < 8) {
      key.first |= uint64_t{byte} << (8 * (7 - i));
    } else {
      key.last = byte;
    }
  }
  return key;
}

}  // namespace

std::optional<NameKey> name_key(std::string_view name) {
  if (name.size() > NAME_FIELD_SIZE || name.find('\0') != std::string_view::npos) return std::nullopt;
  // The name in a field of its own, zero after its end, keyed byte by byte:
  // a name looked for is keyed once per search, not per event.
  uint8_t field[NAME_FIELD_SIZE] = {};
  for (std::size_t i = 0; i < name.size(); ++i) field[i] = static_cast<uint8_t>(name[i]);
  return plain_key(field, true);
}

NameKey plain_exact_field_key(const uint8_t* field) { return plain_key(field, false); }

NameKey plain_field_key(const uint8_t* field) { return plain_key(field, true); }

std::string printable(std::string_view bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      shown += '\\';
      shown += c;
    } else if (byte >= 0x20 && byte <= 0x7E) {
      shown += c;
    } else {
      shown += "\\x";
      shown += DIGITS[byte >> 4];
      shown += DIGITS[byte & 0x0F];
    }
  }
  return shown;
}

}  // namespace tuneweld
