// The built-in table of General MIDI programs: for each of the 128 programs
// its name and the words of instrument names that choose it; the families of
// general words (GUITAR, BASS, PIANO, ...) and the qualifiers that steer a
// family word to one program of its kind (EL before GUIT: an electric
// guitar); and the words of the percussion voices' instruments, which are
// known but choose no program.
//
// Every word and qualifier is written as the look-up sees a name: upper-case
// letters, no blanks, "-", "_", "." or digits (see instrument_stem).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tuneweld {

// The `number` of a row, family or qualifier that names a percussion
// instrument: known, but no program.
inline constexpr uint8_t PERCUSSION = 0;

struct GmTableRow {
  // The program as General MIDI lists it, 1 to 128, or PERCUSSION. The file
  // holds it one lower (0 to 127); gm_program_of converts.
  uint8_t number;
  std::string_view name;
  // Words that choose this row wherever they stand in a name, unless a
  // longer word of the name wins.
  std::array<std::string_view, 10> words;
};

// The families whose general words a qualifier steers, in the order of
// gm_families().
enum class GmFamilyId : uint8_t {
  Piano,
  Grand,
  Guitar,
  Bass,
  Organ,
  Violin,
  Strings,
  Choir,
  Voice,
  Trumpet,
  Horn,
  Brass,
  Sax,
  Flute,
  Lead,
  Pad,
  Bell,
  Drum,
  Tom,
};

struct GmFamily {
  GmFamilyId id;
  std::string_view name;  // lower case, as the listing names it: "guitar"
  uint8_t number;         // what a word of the family chooses with no qualifier
  std::array<std::string_view, 8> words;
};

// A qualifier: letters that, at the start of a name or just before a word of
// `family`, make that word choose `number` instead of the family's own.
// Qualifiers of one letter count only at the start of a name.
struct GmQualifier {
  GmFamilyId family;
  uint8_t number;
  std::array<std::string_view, 11> letters;
};

// The rows: programs 1 to 128 in order, then the percussion rows.
std::span<const GmTableRow> gm_program_table();
// The families, in the order of GmFamilyId.
std::span<const GmFamily> gm_families();
std::span<const GmQualifier> gm_qualifiers();

}  // namespace tuneweld
