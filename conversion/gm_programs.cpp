// The choice of an instrument's General MIDI program: the stem rule and the
// look-up in the map and in the built-in table.
#include "conversion/gm_programs.h"

#include <algorithm>
#include <vector>

#include "common/letter_case.h"
#include "conversion/gm_program_table.h"

namespace tuneweld {

namespace {

struct StemEntry {
  std::string stem;
  const GmTableRow* row;
};

// Every stem of the table by its stem, sorted, for a binary search: made once,
// at the first look-up.
const std::vector<StemEntry>& stem_index() {
  static const std::vector<StemEntry> index = [] {
    std::vector<StemEntry> entries;
    for (const GmTableRow& row : gm_program_table()) {
      for (std::string_view stem : row.stems) {
        if (!stem.empty()) entries.push_back({instrument_stem(stem), &row});
      }
    }
    // Stable, so that of two rows giving one stem the earlier wins (the
    // table's test makes sure there are none).
    std::stable_sort(entries.begin(), entries.end(),
                     [](const StemEntry& a, const StemEntry& b) { return a.stem < b.stem; });
    return entries;
  }();
  return index;
}

bool is_separator(char c) { return c == ' ' || c == '-' || c == '_' || c == '.'; }

}  // namespace

std::string instrument_stem(std::string_view name) {
  std::string stem;
  stem.reserve(name.size());
  for (char c : name) {
    if (!is_separator(c)) stem += static_cast<char>(upper_letter(static_cast<unsigned char>(c)));
  }
  while (!stem.empty() && stem.back() >= '0' && stem.back() <= '9') stem.pop_back();
  return stem;
}

GmProgram gm_program_of(std::string_view instrument_name, const GmMap& map) {
  if (const auto program = map.program_of(instrument_name)) return {GmProgram::Source::Map, *program};
  const std::string stem = instrument_stem(instrument_name);
  const std::vector<StemEntry>& index = stem_index();
  const auto found = std::lower_bound(index.begin(), index.end(), stem,
                                      [](const StemEntry& entry, const std::string& key) { return entry.stem < key; });
  if (stem.empty() || found == index.end() || found->stem != stem) return {GmProgram::Source::Unknown, 0};
  if (found->row->number == PERCUSSION) return {GmProgram::Source::Percussion, 0};
  // The table lists programs as General MIDI does, from 1; the file holds them from 0.
  return {GmProgram::Source::Table, static_cast<uint8_t>(found->row->number - 1)};
}

std::string_view gm_program_name(uint8_t program) {
  const std::span<const GmTableRow> table = gm_program_table();
  // Programs 1 to 128 are the table's first rows, in order.
  return program < 128 ? table[program].name : std::string_view();
}

}  // namespace tuneweld
