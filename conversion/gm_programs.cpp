// The choice of an instrument's General MIDI program: the letters of a name,
// the words and qualifiers the table finds in them, and the look-up in the
// map and in the table.
#include "conversion/gm_programs.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <optional>
#include <span>
#include <vector>

#include "common/letter_case.h"
#include "common/name_field.h"
#include "conversion/gm_program_table.h"

namespace tuneweld {

namespace {

constexpr int8_t NO_FAMILY = -1;

// `letters` (at most NAME_FIELD_SIZE bytes, none of them zero) as one
// number, as a name field's key holds a name: words and the parts of a name
// are then compared as numbers.
NameKey letters_key(std::string_view letters) {
  NameKey key;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const auto byte = static_cast<uint8_t>(letters[i]);
    if (i < 8) {
      key.first |= uint64_t{byte} << (8 * (7 - i));
    } else {
      key.last = byte;
    }
  }
  return key;
}

struct WordEntry {
  NameKey key;
  uint8_t number;  // as the table lists it: 1 to 128, or PERCUSSION
  int8_t family;   // the index of its family, or NO_FAMILY
};

struct QualifierEntry {
  NameKey key;
  int8_t family;
  uint8_t number;
};

// Every word and qualifier of the table by its key, sorted for binary
// searches: made once, at the first look-up. The table holds its letters as
// instrument_stem gives them, at most 9 of them (its test makes sure), so
// they are keyed as they are.
struct TableIndex {
  std::vector<WordEntry> words;            // by key
  std::vector<QualifierEntry> qualifiers;  // by key, then family
  std::size_t shortest_word = NAME_FIELD_SIZE;
  std::size_t longest_qualifier = 0;
  // The first two letters of every word: most letters of a name begin no
  // word, and this tells so without a search.
  std::bitset<0x10000> word_starts;

  static std::size_t start_of(std::string_view letters) {
    return static_cast<std::size_t>(static_cast<uint8_t>(letters[0])) << 8 | static_cast<uint8_t>(letters[1]);
  }

  TableIndex() {
    const auto add_word = [this](std::string_view word, uint8_t number, int8_t family) {
      if (word.empty()) return;
      words.push_back({letters_key(word), number, family});
      shortest_word = std::min(shortest_word, word.size());
      word_starts.set(start_of(word));
    };
    for (const GmTableRow& row : gm_program_table()) {
      for (std::string_view word : row.words) add_word(word, row.number, NO_FAMILY);
    }
    for (const GmFamily& family : gm_families()) {
      for (std::string_view word : family.words) add_word(word, family.number, static_cast<int8_t>(family.id));
    }
    for (const GmQualifier& qualifier : gm_qualifiers()) {
      for (std::string_view letters : qualifier.letters) {
        if (letters.empty()) continue;
        qualifiers.push_back({letters_key(letters), static_cast<int8_t>(qualifier.family), qualifier.number});
        longest_qualifier = std::max(longest_qualifier, letters.size());
      }
    }
    // Stable, so that of two entries with the same letters the earlier
    // wins (the table's test makes sure there are none).
    std::stable_sort(words.begin(), words.end(), [](const WordEntry& a, const WordEntry& b) { return a.key < b.key; });
    std::stable_sort(qualifiers.begin(), qualifiers.end(), [](const QualifierEntry& a, const QualifierEntry& b) {
      return a.key != b.key ? a.key < b.key : a.family < b.family;
    });
  }

  const WordEntry* word(const NameKey& key) const {
    const auto found = std::lower_bound(words.begin(), words.end(), key,
                                        [](const WordEntry& entry, const NameKey& k) { return entry.key < k; });
    return found != words.end() && found->key == key ? &*found : nullptr;
  }

  std::optional<uint8_t> qualifier(std::string_view letters, int8_t family) const {
    // No qualifier holds a zero byte, and its key would not tell where it ends.
    if (letters.find('\0') != std::string_view::npos) return std::nullopt;
    const NameKey key = letters_key(letters);
    const auto found = std::lower_bound(
        qualifiers.begin(), qualifiers.end(), std::pair{key, family},
        [](const QualifierEntry& entry, const std::pair<NameKey, int8_t>& k) {
          return entry.key != k.first ? entry.key < k.first : entry.family < k.second;
        });
    if (found == qualifiers.end() || found->key != key || found->family != family) return std::nullopt;
    return found->number;
  }
};

const TableIndex& table_index() {
  static const TableIndex index;
  return index;
}

// A word found in a name's letters, with the qualifier that steers it.
struct FoundWord {
  std::size_t at;
  std::size_t length;
  uint8_t number;
  // The letters of the qualifier that steered it, [qualifier_at,
  // qualifier_end); empty when none did.
  std::size_t qualifier_at;
  std::size_t qualifier_end;
};

// Steers `found`, a word of `family` at found.at, by the longest qualifier of
// two letters or more just before it, or else by the longest at the start
// of the letters.
void steer(std::string_view letters, int8_t family, FoundWord& found, const TableIndex& index) {
  const std::size_t longest = std::min(index.longest_qualifier, found.at);
  for (std::size_t length = longest; length >= 2; --length) {
    if (const auto number = index.qualifier(letters.substr(found.at - length, length), family)) {
      found.number = *number;
      found.qualifier_at = found.at - length;
      found.qualifier_end = found.at;
      return;
    }
  }
  for (std::size_t length = longest; length >= 1; --length) {
    if (const auto number = index.qualifier(letters.substr(0, length), family)) {
      found.number = *number;
      found.qualifier_at = 0;
      found.qualifier_end = length;
      return;
    }
  }
}

// The table's number (1 to 128, or PERCUSSION) for a name's letters; none
// when they hold no word. A name holds at most NAME_FIELD_SIZE letters; of a
// longer text, the first so many are looked at.
std::optional<uint8_t> table_number(std::string_view text) {
  const TableIndex& index = table_index();
  const std::string_view letters = text.substr(0, NAME_FIELD_SIZE);
  // At most one word for each start and length: kept in place, as every
  // instrument change of a song with many names comes here.
  std::array<FoundWord, NAME_FIELD_SIZE * NAME_FIELD_SIZE> words;  // the first `count` are set
  std::size_t count = 0;
  // Every word has two letters or more (the table's test makes sure).
  for (std::size_t at = 0; at + 2 <= letters.size(); ++at) {
    if (!index.word_starts.test(TableIndex::start_of(letters.substr(at)))) continue;
    // The letters from `at` on, keyed one more at a time; a zero byte ends
    // every word, as no word holds one.
    NameKey key;
    const std::size_t longest = std::min(NAME_FIELD_SIZE, letters.size() - at);
    for (std::size_t length = 1; length <= longest; ++length) {
      const auto byte = static_cast<uint8_t>(letters[at + length - 1]);
      if (byte == 0) break;
      if (length <= 8) {
        key.first |= uint64_t{byte} << (8 * (8 - length));
      } else {
        key.last = byte;
      }
      if (length < index.shortest_word) continue;
      const WordEntry* word = index.word(key);
      if (word == nullptr) continue;
      FoundWord& f = words[count++];
      f = {at, length, word->number, 0, 0};
      if (word->family != NO_FAMILY) steer(letters, word->family, f, index);
    }
  }
  const std::span<const FoundWord> found(words.data(), count);
  const auto inside_a_qualifier = [&found](const FoundWord& word) {
    return std::any_of(found.begin(), found.end(), [&word](const FoundWord& other) {
      return other.qualifier_at <= word.at && word.at + word.length <= other.qualifier_end;
    });
  };
  const FoundWord* best = nullptr;
  for (const FoundWord& word : found) {
    if (inside_a_qualifier(word)) continue;
    // Longer first; of two as long, the later (found later, as `at` grows).
    if (best == nullptr || word.length >= best->length) best = &word;
  }
  if (best == nullptr) return std::nullopt;
  return best->number;
}

bool is_separator(char c) { return c == ' ' || c == '-' || c == '_' || c == '.' || (c >= '0' && c <= '9'); }

std::string joined(const std::vector<std::string_view>& words) {
  std::string text;
  for (std::string_view word : words) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

}  // namespace

std::string instrument_stem(std::string_view name) {
  std::string stem;
  stem.reserve(name.size());
  for (char c : name) {
    if (!is_separator(c)) stem += static_cast<char>(upper_letter(static_cast<unsigned char>(c)));
  }
  return stem;
}

GmProgram gm_program_of(std::string_view instrument_name, const GmMap& map) {
  if (const auto program = map.program_of(instrument_name)) return {GmProgram::Source::Map, *program};
  const std::optional<uint8_t> number = table_number(instrument_stem(instrument_name));
  if (!number) return {GmProgram::Source::Unknown, 0};
  if (*number == PERCUSSION) return {GmProgram::Source::Percussion, 0};
  // The table lists programs as General MIDI does, from 1; the file holds them from 0.
  return {GmProgram::Source::Table, static_cast<uint8_t>(*number - 1)};
}

std::string_view gm_program_name(uint8_t program) {
  const std::span<const GmTableRow> table = gm_program_table();
  // Programs 1 to 128 are the table's first rows, in order.
  return program < 128 ? table[program].name : std::string_view();
}

std::string gm_program_listing() {
  std::string text;
  const std::span<const GmTableRow> table = gm_program_table();
  for (std::size_t i = 0; i < 128; ++i) {
    const GmTableRow& row = table[i];
    std::vector<std::string> parts;
    for (const GmFamily& family : gm_families()) {
      if (family.number != row.number) continue;
      std::vector<std::string_view> words(family.words.begin(), family.words.end());
      std::erase(words, std::string_view());
      parts.push_back("the " + std::string(family.name) + " words " + joined(words));
    }
    std::vector<std::string_view> words(row.words.begin(), row.words.end());
    std::erase(words, std::string_view());
    if (!words.empty()) parts.push_back(joined(words));
    for (const GmQualifier& qualifier : gm_qualifiers()) {
      if (qualifier.number != row.number) continue;
      std::vector<std::string_view> letters(qualifier.letters.begin(), qualifier.letters.end());
      std::erase(letters, std::string_view());
      const std::string_view family = gm_families()[static_cast<std::size_t>(qualifier.family)].name;
      const bool vowel = family.find_first_of("aeiou") == 0;
      parts.push_back(joined(letters) + (vowel ? " before an " : " before a ") + std::string(family) + " word");
    }
    text += std::to_string(row.number) + " " + std::string(row.name) + ": ";
    if (parts.empty()) text += "no words (a map file can choose it)";
    for (std::size_t p = 0; p < parts.size(); ++p) text += (p == 0 ? "" : "; ") + parts[p];
    text += "\n";
  }
  return text;
}

}  // namespace tuneweld
