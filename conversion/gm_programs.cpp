// The choice of an instrument's General MIDI program: the letters of a name,
// the words and qualifiers the table finds in them, and the look-up in the
// map and in the table.
#include "conversion/gm_programs.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/letter_case.h"
#include "conversion/gm_program_table.h"

namespace tuneweld {

namespace {

constexpr int8_t NO_FAMILY = -1;

struct WordEntry {
  std::string_view letters;
  uint8_t number;  // as the table lists it: 1 to 128, or PERCUSSION
  int8_t family;   // the index of its family, or NO_FAMILY
};

struct QualifierEntry {
  std::string_view letters;
  int8_t family;
  uint8_t number;
};

// Every word and qualifier of the table, sorted for binary searches: made
// once, at the first look-up. The table holds its letters as instrument_stem
// gives them (its test makes sure), so they are used as they are.
struct TableIndex {
  std::vector<WordEntry> words;            // by letters
  std::vector<QualifierEntry> qualifiers;  // by letters, then family
  std::size_t longest_word = 0;
  std::size_t longest_qualifier = 0;

  TableIndex() {
    for (const GmTableRow& row : gm_program_table()) {
      for (std::string_view word : row.words) {
        if (!word.empty()) words.push_back({word, row.number, NO_FAMILY});
      }
    }
    for (const GmFamily& family : gm_families()) {
      for (std::string_view word : family.words) {
        if (!word.empty()) words.push_back({word, family.number, static_cast<int8_t>(family.id)});
      }
    }
    for (const GmQualifier& qualifier : gm_qualifiers()) {
      for (std::string_view letters : qualifier.letters) {
        if (!letters.empty()) {
          qualifiers.push_back({letters, static_cast<int8_t>(qualifier.family), qualifier.number});
        }
      }
    }
    // Stable, so that of two entries with the same letters the earlier
    // wins (the table's test makes sure there are none).
    std::stable_sort(words.begin(), words.end(),
                     [](const WordEntry& a, const WordEntry& b) { return a.letters < b.letters; });
    std::stable_sort(qualifiers.begin(), qualifiers.end(), [](const QualifierEntry& a, const QualifierEntry& b) {
      return a.letters != b.letters ? a.letters < b.letters : a.family < b.family;
    });
    for (const WordEntry& word : words) longest_word = std::max(longest_word, word.letters.size());
    for (const QualifierEntry& q : qualifiers) longest_qualifier = std::max(longest_qualifier, q.letters.size());
  }

  const WordEntry* word(std::string_view letters) const {
    const auto found = std::lower_bound(words.begin(), words.end(), letters,
                                        [](const WordEntry& entry, std::string_view key) { return entry.letters < key; });
    return found != words.end() && found->letters == letters ? &*found : nullptr;
  }

  std::optional<uint8_t> qualifier(std::string_view letters, int8_t family) const {
    const auto found = std::lower_bound(
        qualifiers.begin(), qualifiers.end(), std::pair{letters, family},
        [](const QualifierEntry& entry, const std::pair<std::string_view, int8_t>& key) {
          return entry.letters != key.first ? entry.letters < key.first : entry.family < key.second;
        });
    if (found == qualifiers.end() || found->letters != letters || found->family != family) return std::nullopt;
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
  std::size_t qualifier_at = 0;
  std::size_t qualifier_end = 0;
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
// when they hold no word.
std::optional<uint8_t> table_number(std::string_view letters) {
  const TableIndex& index = table_index();
  std::vector<FoundWord> found;
  for (std::size_t at = 0; at < letters.size(); ++at) {
    const std::size_t longest = std::min(index.longest_word, letters.size() - at);
    for (std::size_t length = 1; length <= longest; ++length) {
      const WordEntry* word = index.word(letters.substr(at, length));
      if (word == nullptr) continue;
      FoundWord f{at, length, word->number};
      if (word->family != NO_FAMILY) steer(letters, word->family, f, index);
      found.push_back(f);
    }
  }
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
