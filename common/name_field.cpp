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
  if (name.size() > NAME_FIELD_SIZE) return std::nullopt;
  uint8_t folded[NAME_FIELD_SIZE] = {};
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\0') return std::nullopt;
    folded[i] = lower_letter(static_cast<unsigned char>(name[i]));
  }
  NameKey key;
  for (std::size_t i = 0; i < 8; ++i) key.first = (key.first << 8) | folded[i];
  key.last = folded[8];
  return key;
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
